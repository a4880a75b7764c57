/*
 * Defines the logging categories, each dropping messages below info level by default.
 */
#include "logging.h"

Q_LOGGING_CATEGORY(lcApi, "quillory.api", QtInfoMsg)
Q_LOGGING_CATEGORY(lcStore, "quillory.store", QtInfoMsg)
Q_LOGGING_CATEGORY(lcDesktop, "quillory.desktop", QtInfoMsg)
