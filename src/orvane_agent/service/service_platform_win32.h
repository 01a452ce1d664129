// The service platform of the Windows build. Windows build only.
#ifndef ORVANE_AGENT_SERVICE_PLATFORM_WIN32_H
#define ORVANE_AGENT_SERVICE_PLATFORM_WIN32_H

#include "service_platform.h"

service_platform& win32_service_platform_instance();

#endif
