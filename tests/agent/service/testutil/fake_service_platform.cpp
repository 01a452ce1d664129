// The in-memory service platform.
#include "fake_service_platform.h"

namespace
{
using step = fake_service_platform::step;

// Counts itself among the platform's open handles while it lives.
class counted
{
public:
	// The platform is held by reference and is written to again on destruction, so it must outlive
	// every manager and service handle made from it.
	explicit counted(fake_service_platform& platform) : platform_(platform) { platform_.open_handles++; }
	~counted() { platform_.open_handles--; }
	// A copy would not raise the count but would lower it when destroyed, so copying is ruled out
	// to keep openings and closings paired.
	counted(const counted&) = delete;
	counted& operator=(const counted&) = delete;

protected:
	fake_service_platform& platform_;
};

class fake_service : public service_handle, counted
{
public:
	fake_service(fake_service_platform& platform, std::string name) : counted(platform), name_(std::move(name)) {}

	// As in the other steps, the failure check comes first, so a step told to fail leaves the
	// record as it was.
	int set_description(const std::string& text, std::string& error) override
	{
		if (platform_.fails(step::describe, error))
			return FAIL;

		// Relies on open() having found the name: operator[] would insert a blank record for a
		// name no longer in the table.
		platform_.services[name_].description = text;
		return SUCCEED;
	}

	int remove(std::string& error) override
	{
		if (platform_.fails(step::remove, error))
			return FAIL;

		// Only the table entry goes. The handle keeps its own copy of the name and counts as open
		// until it is destroyed.
		platform_.services.erase(name_);
		return SUCCEED;
	}

	int start(std::string& error) override
	{
		if (platform_.fails(step::start, error))
			return FAIL;

		platform_.services[name_].running = true;
		return SUCCEED;
	}

	int stop(std::string& error) override
	{
		if (platform_.fails(step::stop, error))
			return FAIL;

		platform_.services[name_].running = false;
		return SUCCEED;
	}

private:
	std::string name_;
};

class fake_manager : public service_manager, counted
{
public:
	explicit fake_manager(fake_service_platform& platform) : counted(platform) {}

	int create(const service_definition& definition, bool& exists, std::string& error) override
	{
		// Set before any return, so the caller can tell a duplicate from another failure. A
		// duplicate also wins over step::create being told to fail.
		exists = 0 != platform_.services.count(definition.name);

		if (exists)
		{
			error = "[0x00000431] The specified service already exists.";
			return FAIL;
		}

		if (platform_.fails(step::create, error))
			return FAIL;

		platform_.services[definition.name].command_line = definition.command_line;
		return SUCCEED;
	}

	// The requested access is ignored. A null result comes with error filled in, either for the
	// step told to fail or for an unknown name, in that order.
	std::unique_ptr<service_handle> open(const std::string& name, service_access, std::string& error) override
	{
		if (platform_.fails(step::open, error))
			return nullptr;

		if (0 == platform_.services.count(name))
		{
			error = "[0x00000424] The specified service does not exist as an installed service.";
			return nullptr;
		}

		return std::make_unique<fake_service>(platform_, name);
	}
};
}  // namespace

std::unique_ptr<service_manager> fake_service_platform::connect(std::string& error)
{
	if (fails(step::connect, error))
		return nullptr;

	return std::make_unique<fake_manager>(*this);
}

int fake_service_platform::add_event_source(const std::string& source, const std::string& message_file,
		std::string& error)
{
	if (fails(step::add_source, error))
		return FAIL;

	// An existing source is overwritten, so adding the same one twice succeeds.
	event_sources[source] = message_file;
	return SUCCEED;
}

int fake_service_platform::remove_event_source(const std::string& source, std::string& error)
{
	if (fails(step::remove_source, error))
		return FAIL;

	// erase() returns the number of entries removed, so 0 means that the source was not
	// registered.
	if (0 == event_sources.erase(source))
	{
		error = "[0x00000002] The system cannot find the file specified.";
		return FAIL;
	}

	return SUCCEED;
}
