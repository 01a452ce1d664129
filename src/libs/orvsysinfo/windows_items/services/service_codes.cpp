/*
 * Translates the control manager's state and start-type numbers into the codes, names and filter
 * bits of the service items. The functions share no state, but their inputs differ: the state
 * functions take the system's number, while orv_service_startup_name() takes the code that
 * orv_service_startup_code() returned.
 */
#include "service_codes.h"

uint64_t orv_service_state_code(uint32_t system_state)
{
	switch (system_state)
	{
		case ORV_SVC_RUNNING:
			return 0;
		case ORV_SVC_PAUSED:
			return 1;
		case ORV_SVC_START_PENDING:
			return 2;
		case ORV_SVC_PAUSE_PENDING:
			return 3;
		case ORV_SVC_CONTINUE_PENDING:
			return 4;
		case ORV_SVC_STOP_PENDING:
			return 5;
		case ORV_SVC_STOPPED:
			return 6;
		default:
			return ORV_SERVICE_STATE_UNKNOWN;
	}
}

const char* orv_service_state_name(uint32_t system_state)
{
	static constexpr const char* names[] = {"stopped", "start pending", "stop pending", "running",
			"continue pending", "pause pending", "paused"};

	// The lower bound keeps 0 from wrapping in the unsigned subtraction; running, 4, reads
	// names[3].
	if (system_state >= ORV_SVC_STOPPED && system_state <= ORV_SVC_PAUSED)
		return names[system_state - ORV_SVC_STOPPED];

	return "unknown";
}

uint64_t orv_service_startup_code(const orv_service_config& config)
{
	switch (config.start_type)
	{
		case ORV_SVC_AUTO_START:
			return config.delayed ? 1 : 0;
		case ORV_SVC_DEMAND_START:
			return 2;
		case ORV_SVC_DISABLED:
			return 3;
		default:
			// One past the last startup name, so orv_service_startup_name() gives "unknown" for
			// it.
			return 4;
	}
}

const char* orv_service_startup_name(uint64_t startup_code)
{
	static constexpr const char* names[] = {"automatic", "automatic delayed", "manual", "disabled"};

	return startup_code < 4 ? names[startup_code] : "unknown";
}

unsigned orv_service_state_bit(uint32_t system_state)
{
	// Running, 4, gives 1 << 3 = 8; a number outside 1 to 7 matches no state set.
	if (system_state >= ORV_SVC_STOPPED && system_state <= ORV_SVC_PAUSED)
		return 1U << (system_state - ORV_SVC_STOPPED);

	return 0;
}
