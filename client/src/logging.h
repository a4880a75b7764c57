#pragma once

#include <QLoggingCategory>

// One category per area. Nothing logged through these may hold a token or a password.
Q_DECLARE_LOGGING_CATEGORY(lcApi)
Q_DECLARE_LOGGING_CATEGORY(lcStore)
Q_DECLARE_LOGGING_CATEGORY(lcDesktop)
