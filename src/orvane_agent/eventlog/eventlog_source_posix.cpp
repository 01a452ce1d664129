// The native build has no event log: every log fails to open.
#include "eventlog_source.h"
#include "orvcommon.h"

namespace
{
// Every operation that would touch a log fails with the same reason. Since api() answers query,
// make_eventlog_reader() builds a query_reader, whose initialize() stops at the failed open() and
// wraps the reason into its own message.
class no_eventlog final : public eventlog_source
{
public:
	eventlog_api api() const override { return eventlog_api::query; }

	int open(const std::string&, eventlog_bounds&, std::string& error) override
	{
		error = "Event logs exist only on Windows.";
		return FAIL;
	}

	int read(uint64_t, eventlog_record&, std::string& error) override { return unavailable(error); }
	int query_after(uint64_t, std::string& error) override { return unavailable(error); }
	int next(eventlog_record&, bool&, std::string& error) override { return unavailable(error); }
	void close() override {}

private:
	// Keeps the calls that need an open log failing the same way as open().
	static int unavailable(std::string& error)
	{
		error = "Event logs exist only on Windows.";
		return FAIL;
	}
};
}  // namespace

std::unique_ptr<eventlog_source> eventlog_system_source()
{
	return std::make_unique<no_eventlog>();
}
