#pragma once

#include <QString>

// Where the paper search service lives. Fixed when the program is built
// (the CMake cache variable QUILLORY_API_BASE_URL); nothing at run time changes it.
struct ApiConfig
{
    static QString baseUrl();
    static QString apiUrl();
};
