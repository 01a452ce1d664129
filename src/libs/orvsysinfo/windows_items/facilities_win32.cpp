// The Windows build asks the real facilities.
#include "win32_sources.h"

orv_winsys_facilities orv_winsys_defaults()
{
	return {&orv_win32_memory_source(), &orv_win32_volume_source(), &orv_win32_iphelper_source(),
			&orv_win32_process_source(), &orv_win32_service_source(), &orv_win32_wmi_source(),
			&orv_win32_com_api(), &orv_win32_system_source()};
}
