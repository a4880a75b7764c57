/*
 * Words a count for display; zero or less gives no text.
 */
#include "home_texts.h"

QString HomeTexts::activeLabel(int activeCount)
{
    return activeCount > 0 ? QString::number(activeCount) + QStringLiteral(" active") : QString();
}
