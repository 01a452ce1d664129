// The key of a log kind of item (log[], logrt[], eventlog[],
// eventlog_ext[]): parsed, with at least one and at most max_params
// parameters.
#ifndef ORVANE_AGENT_LOG_ITEM_KEY_H
#define ORVANE_AGENT_LOG_ITEM_KEY_H

#include <string>

#include "orvsysinfo.h"

class log_item_key
{
public:
	// FAIL with "Invalid item key format.", "Invalid number of parameters."
	// or "Too many parameters.".
	int parse(const char* key, int max_params, std::string& error);

	// Parameter i, empty when absent.
	std::string operator[](int i) const;

private:
	orv_item_request request_;
};

#endif
