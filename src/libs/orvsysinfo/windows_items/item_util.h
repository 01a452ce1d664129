// Private to orvsysinfo: small pieces that the Windows items share.
#ifndef ORV_WINSYS_ITEM_UTIL_H
#define ORV_WINSYS_ITEM_UTIL_H

#include "orvsysinfo.h"

#include <cstdint>
#include <string_view>

// Parameter i, with an absent parameter read as the empty text.
std::string_view orv_param_text(const orv_item_request& request, int i);

// Sets the message and gives METRIC_FAIL.
int orv_metric_fail(orv_metric_result& result, std::string_view message);

// part / total * 100 as a double. A zero total would give NaN or infinity,
// which no item may answer: the item fails with a message instead.
int orv_set_percentage(orv_metric_result& result, uint64_t part, uint64_t total);

#endif
