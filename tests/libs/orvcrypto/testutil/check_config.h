// Settings that a test expects the checks to accept.
#ifndef ORVCRYPTO_TEST_CHECK_CONFIG_H
#define ORVCRYPTO_TEST_CHECK_CONFIG_H

#include <gtest/gtest.h>

#include <string>

#include "orvcommon.h"
#include "orvcrypto.h"

// Makes settings the process-wide ones; a refusal fails the test with its message.
inline void expect_config_accepted(const orv_tls_settings& settings, const orv_tls_scope& scope)
{
	std::string error;

	EXPECT_EQ(SUCCEED, orv_tls_check_config(settings, scope, error)) << error;
}

#endif
