// The agent with one extra item key, "test.crash", whose handler writes
// through a null pointer: the crash report's end-to-end test asks for it
// over the passive port and reads the report from the log. Built only as a
// test program; the product's item keys stay as they are.
#include "agent_program.h"
#include "orvcommon.h"
#include "orvsysinfo.h"

namespace
{
// Read through a volatile so that the compiler cannot see the null pointer
// and replace the faulting store with a trap of its own.
int* volatile crash_target = nullptr;

[[gnu::noinline]] void crash_agent_fault()
{
	*crash_target = 1;
}

int crash_metric(const orv_item_request&, orv_metric_result& result)
{
	crash_agent_fault();
	orv_result_set_uint(result, 0);

	return METRIC_OK;
}
}  // namespace

int main(int argc, char** argv)
{
	std::string error;

	if (SUCCEED != orv_metrics_add(orv_metric{"test.crash", 0, crash_metric, std::nullopt}, error))
		return 1;

	return agent_program_main(argc, argv);
}
