#pragma once

#include <QObject>

// Lets Enter and Return activate the focused button, check box, switch, menu entry or
// delegate the way Space does: Qt Quick Controls 6.4 answer Space only, while desktop
// users expect both. Text fields, combo boxes and anything else keep their own keys.
class KeyboardActivation : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Installs one filter on the application; later calls do nothing.
    static void install();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
