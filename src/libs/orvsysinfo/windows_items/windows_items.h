// Private to orvsysinfo: the handlers of the Windows system, process, service
// and WMI items. Their logic is portable and asks the facilities of
// facilities.h; only the Windows table lists them.
#ifndef ORV_WINDOWS_ITEMS_H
#define ORV_WINDOWS_ITEMS_H

#include "orvsysinfo.h"

#include <string>

// Memory and paging.
int orv_vm_memory_size(const orv_item_request& request, orv_metric_result& result);
int orv_vm_vmemory_size(const orv_item_request& request, orv_metric_result& result);
int orv_system_swap_size(const orv_item_request& request, orv_metric_result& result);

// File systems. vfs.fs.size runs its body in a data thread bounded by Timeout.
int orv_vfs_fs_size(const orv_item_request& request, orv_metric_result& result);
int orv_vfs_fs_size_direct(const orv_item_request& request, orv_metric_result& result);
int orv_vfs_fs_discovery(const orv_item_request& request, orv_metric_result& result);

// Network interfaces and listening ports.
int orv_net_if_in(const orv_item_request& request, orv_metric_result& result);
int orv_net_if_out(const orv_item_request& request, orv_metric_result& result);
int orv_net_if_total(const orv_item_request& request, orv_metric_result& result);
int orv_net_if_discovery(const orv_item_request& request, orv_metric_result& result);
int orv_net_if_list(const orv_item_request& request, orv_metric_result& result);
int orv_net_tcp_listen(const orv_item_request& request, orv_metric_result& result);

// System facts.
int orv_system_localtime(const orv_item_request& request, orv_metric_result& result);
int orv_system_uname(const orv_item_request& request, orv_metric_result& result);
int orv_system_sw_arch(const orv_item_request& request, orv_metric_result& result);

// Processes.
int orv_proc_num(const orv_item_request& request, orv_metric_result& result);
int orv_proc_info(const orv_item_request& request, orv_metric_result& result);

// Services.
int orv_service_info(const orv_item_request& request, orv_metric_result& result);
int orv_service_state(const orv_item_request& request, orv_metric_result& result);
int orv_services(const orv_item_request& request, orv_metric_result& result);
int orv_service_discovery(const orv_item_request& request, orv_metric_result& result);

// WMI. wmi.get runs its body in a data thread bounded by Timeout.
int orv_wmi_get(const orv_item_request& request, orv_metric_result& result);
int orv_wmi_get_direct(const orv_item_request& request, orv_metric_result& result);

#endif
