// Private to orvsysinfo: the handlers of the vfs.file.* items.
#ifndef ORV_FILE_METRICS_H
#define ORV_FILE_METRICS_H

#include "orvsysinfo.h"

// Entry points for the file items, which share one signature: request supplies the parameters, and
// result receives the value or, on failure, the message. The size, time, exists, regexp and
// regmatch handlers report which of the two it was with METRIC_OK or METRIC_FAIL.
int orv_vfs_file_size(const orv_item_request& request, orv_metric_result& result);
int orv_vfs_file_time(const orv_item_request& request, orv_metric_result& result);
int orv_vfs_file_exists(const orv_item_request& request, orv_metric_result& result);
int orv_vfs_file_contents(const orv_item_request& request, orv_metric_result& result);
int orv_vfs_file_regexp(const orv_item_request& request, orv_metric_result& result);
int orv_vfs_file_regmatch(const orv_item_request& request, orv_metric_result& result);
int orv_vfs_file_md5sum(const orv_item_request& request, orv_metric_result& result);
int orv_vfs_file_cksum(const orv_item_request& request, orv_metric_result& result);

#endif
