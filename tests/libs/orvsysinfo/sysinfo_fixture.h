// Shared set-up of the tests that use the program-wide metric table, the
// alias list and the settings: each test starts from the defaults and leaves
// nothing behind.
#ifndef SYSINFO_FIXTURE_H
#define SYSINFO_FIXTURE_H

#include "orvsysinfo.h"

#include <gtest/gtest.h>

class empty_table : public testing::Test
{
protected:
	void SetUp() override
	{
		orv_metrics_release();
		orv_aliases_free();
		orv_metric_settings() = orv_agent_settings{};
	}

	void TearDown() override
	{
		orv_metrics_release();
		orv_aliases_free();
		orv_metric_settings() = orv_agent_settings{};
	}
};

class builtin_table : public empty_table
{
protected:
	void SetUp() override
	{
		empty_table::SetUp();

		std::string error;
		ASSERT_EQ(SUCCEED, orv_metrics_setup(error)) << error;
	}
};

// Adds an alias or fails the test.
inline void add_alias(const char* name, const char* value)
{
	std::string error;
	ASSERT_EQ(SUCCEED, orv_alias_add(name, value, error)) << error;
}

// Adds a table entry or fails the test.
inline void add_metric(const char* key, uint32_t flags, orv_metric_handler handler, const char* test_params)
{
	orv_metric metric;
	metric.key = key;
	metric.flags = flags;
	metric.handler = handler;
	if (test_params != nullptr)
		metric.test_params = test_params;

	std::string error;
	ASSERT_EQ(SUCCEED, orv_metrics_add(metric, error)) << error;
}

#endif
