// Private to orvsysinfo, Windows build only: the real facilities, one
// instance each for the process.
#ifndef ORV_WINSYS_WIN32_SOURCES_H
#define ORV_WINSYS_WIN32_SOURCES_H

#include "facilities.h"

#include "orvcommon.h"

orv_memory_source& orv_win32_memory_source();
orv_volume_source& orv_win32_volume_source();
orv_iphelper_source& orv_win32_iphelper_source();
orv_process_source& orv_win32_process_source();
orv_service_source& orv_win32_service_source();
orv_wmi_source& orv_win32_wmi_source();
orv_com_api& orv_win32_com_api();
orv_system_source& orv_win32_system_source();

#endif
