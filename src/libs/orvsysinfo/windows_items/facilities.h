// Private to orvsysinfo: the Windows facilities that the Windows items ask,
// each behind a small interface that returns plain records. The Windows build
// installs the real ones; the native build has none (its table has no such
// items), and tests install fakes.
#ifndef ORV_WINSYS_FACILITIES_H
#define ORV_WINSYS_FACILITIES_H

#include "memory/memory_source.h"
#include "netif/iphelper_source.h"
#include "processes/process_source.h"
#include "services/service_source.h"
#include "system/system_source.h"
#include "volumes/volume_source.h"
#include "wmi/wmi_source.h"

struct orv_winsys_facilities
{
	orv_memory_source* memory = nullptr;
	orv_volume_source* volumes = nullptr;
	orv_iphelper_source* iphelper = nullptr;
	orv_process_source* processes = nullptr;
	orv_service_source* services = nullptr;
	orv_wmi_source* wmi = nullptr;
	orv_com_api* com = nullptr;
	orv_system_source* system = nullptr;
};

// The facilities in use: the real ones on Windows, none natively. Set before
// any thread starts (tests swap members in and out).
orv_winsys_facilities& orv_winsys();

// The build's own facilities (defined once per build).
orv_winsys_facilities orv_winsys_defaults();

#endif
