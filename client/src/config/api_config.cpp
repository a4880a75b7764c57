/*
 * Gives the build's service address, port 5000 on this machine by default, and its API root.
 */
#include "api_config.h"

#ifndef QUILLORY_API_BASE_URL
#define QUILLORY_API_BASE_URL "http://127.0.0.1:5000"
#endif

QString ApiConfig::baseUrl()
{
    return QStringLiteral(QUILLORY_API_BASE_URL);
}

QString ApiConfig::apiUrl()
{
    return baseUrl() + QStringLiteral("/api/v1");
}
