// Calls one handler on a key written as a user would write it.
#ifndef RUN_ITEM_H
#define RUN_ITEM_H

#include "orvsysinfo.h"

#include <gtest/gtest.h>

#include <string>

struct item_outcome
{
	int rc = METRIC_FAIL;
	orv_metric_result result;

	bool ok() const { return METRIC_OK == rc; }
	// The message of a failure, or "" on success.
	std::string message() const { return ok() ? std::string() : result.message; }
};

inline item_outcome run_item(orv_metric_handler handler, const char* key)
{
	item_outcome out;
	orv_item_request request;

	EXPECT_EQ(SUCCEED, orv_parse_item_request(key, request)) << key;
	out.rc = handler(request, out.result);
	return out;
}

#endif
