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
	fake_service(fake_service_platform& platform, std::string name, service_access access)
		: counted(platform), name_(std::move(name)), access_(access)
	{
	}

	int set_description(const std::string& text, std::string& error) override
	{
		if (!allowed(service_access::change_config, error) || platform_.fails(step::describe, error))
			return FAIL;

		platform_.services[name_].description = text;
		return SUCCEED;
	}

	// DeleteService marks the service; the entry goes once the service is
	// stopped (the handles of these tests are closed right after).
	int remove(std::string& error) override
	{
		if (!allowed(service_access::remove, error) || platform_.fails(step::remove, error))
			return FAIL;

		fake_service_platform::service_record& record = platform_.services[name_];

		if (record.marked_for_deletion)
		{
			error = fake_service_platform::marked_for_deletion;
			return FAIL;
		}

		if (record.running)
			record.marked_for_deletion = true;
		else
			platform_.services.erase(name_);

		return SUCCEED;
	}

	int start(std::string& error) override
	{
		if (!allowed(service_access::start, error) || platform_.fails(step::start, error))
			return FAIL;

		fake_service_platform::service_record& record = platform_.services[name_];

		if (record.marked_for_deletion)
		{
			error = fake_service_platform::marked_for_deletion;
			return FAIL;
		}

		if (record.running)
		{
			error = fake_service_platform::already_running;
			return FAIL;
		}

		record.running = true;
		return SUCCEED;
	}

	int stop(std::string& error) override
	{
		if (!allowed(service_access::stop, error) || platform_.fails(step::stop, error))
			return FAIL;

		fake_service_platform::service_record& record = platform_.services[name_];

		if (!record.running)
		{
			error = fake_service_platform::not_active;
			return FAIL;
		}

		record.running = false;

		if (record.marked_for_deletion)
			platform_.services.erase(name_);

		return SUCCEED;
	}

private:
	// A service handle allows only the actions it was opened for.
	bool allowed(service_access needed, std::string& error) const
	{
		if (needed == access_)
			return true;

		error = fake_service_platform::access_denied;
		return false;
	}

	std::string name_;
	service_access access_;
};

class fake_manager : public service_manager, counted
{
public:
	explicit fake_manager(fake_service_platform& platform) : counted(platform) {}

	int create(const service_definition& definition, bool& exists, std::string& error) override
	{
		const auto found = platform_.services.find(definition.name);

		// A service marked for deletion still holds its name, and the
		// manager says so rather than that it exists.
		if (platform_.services.end() != found && found->second.marked_for_deletion)
		{
			exists = false;
			error = fake_service_platform::marked_for_deletion;
			return FAIL;
		}

		exists = platform_.services.end() != found;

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

	std::unique_ptr<service_handle> open(const std::string& name, service_access access, std::string& error) override
	{
		if (platform_.fails(step::open, error))
			return nullptr;

		if (0 == platform_.services.count(name))
		{
			error = "[0x00000424] The specified service does not exist as an installed service.";
			return nullptr;
		}

		return std::make_unique<fake_service>(platform_, name, access);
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
