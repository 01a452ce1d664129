// Fakes of the Windows facilities: fixtures in plain fields, switches that
// make each call fail, and counters of open handles so that leaks show.
#ifndef WINDOWS_ITEMS_FAKES_H
#define WINDOWS_ITEMS_FAKES_H

#include "windows_items/facilities.h"

#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <vector>

class fake_memory : public orv_memory_source
{
public:
	orv_memory_status fixture;
	orv_performance_info perf{100, 4096};
	bool fail_status = false, no_performance = false;

	int status(orv_memory_status& status, std::string& error) override
	{
		if (fail_status)
		{
			error = "fake failure";
			return FAIL;
		}
		status = fixture;
		return SUCCEED;
	}

	int performance(orv_performance_info& info, std::string& error) override
	{
		if (no_performance)
		{
			error = "no such function";
			return FAIL;
		}
		info = perf;
		return SUCCEED;
	}
};

class fake_volumes : public orv_volume_source
{
public:
	std::map<std::string, orv_volume_space> spaces;
	std::vector<std::string> roots;
	std::map<std::string, std::string> fs_names;  // roots without one are unreadable
	std::map<std::string, unsigned> types;
	orv_drive_list_status list_status = orv_drive_list_status::ok;

	int space(const std::string& path, orv_volume_space& space) override
	{
		const auto it = spaces.find(path);
		if (spaces.end() == it)
			return FAIL;
		space = it->second;
		return SUCCEED;
	}

	orv_drive_list_status drive_roots(std::vector<std::string>& out) override
	{
		if (orv_drive_list_status::ok == list_status)
			out = roots;
		return list_status;
	}

	std::optional<std::string> fs_name(const std::string& root) override
	{
		const auto it = fs_names.find(root);
		return fs_names.end() == it ? std::nullopt : std::optional<std::string>(it->second);
	}

	unsigned drive_type(const std::string& root) override
	{
		const auto it = types.find(root);
		return types.end() == it ? 0 : it->second;
	}
};

class fake_iphelper : public orv_iphelper_source
{
public:
	std::vector<orv_ip_address_row> addresses;
	std::vector<orv_if_row> rows;
	std::vector<uint32_t> unreadable_rows;  // indexes whose row fetch fails
	std::vector<orv_tcp_row> tcp;
	bool fail_addresses = false, fail_interfaces = false, fail_tcp = false;

	int ip_addresses(std::vector<orv_ip_address_row>& out, std::string& error) override
	{
		if (fail_addresses)
			return failed(error);
		out = addresses;
		return SUCCEED;
	}

	int interfaces(std::vector<uint32_t>& indexes, std::string& error) override
	{
		if (fail_interfaces)
			return failed(error);
		for (const orv_if_row& row : rows)
			indexes.push_back(row.index);
		return SUCCEED;
	}

	int interface_row(uint32_t index, orv_if_row& row, std::string& error) override
	{
		for (uint32_t bad : unreadable_rows)
		{
			if (bad == index)
				return failed(error);
		}
		for (const orv_if_row& candidate : rows)
		{
			if (candidate.index == index)
			{
				row = candidate;
				return SUCCEED;
			}
		}
		return failed(error);
	}

	int tcp_table(std::vector<orv_tcp_row>& out, std::string& error) override
	{
		if (fail_tcp)
			return failed(error);
		out = tcp;
		return SUCCEED;
	}

private:
	static int failed(std::string& error)
	{
		error = "The fake refused.";
		return FAIL;
	}
};

// One process of the fake's snapshot with everything that can be read of it.
struct fake_process_data
{
	orv_process_entry entry;
	std::string user = "SYSTEM";
	orv_process_memory memory;
	orv_process_times times;
	uint64_t gdi = 0, user_objects = 0;
	orv_process_io io;
	uint32_t session = 1;  // the session the process runs in
	bool openable = true, token_readable = true, no_gui = false, no_io = false;
};

// The system's GUI-object count as documented: it answers only for a process
// of the caller's session and fails for any other, returning 0 then with the
// thread's last error set; a success leaves the last error untouched, so an
// error left over from an earlier call is still there. The fake's caller
// starts with such a leftover.
class fake_gui_resources : public orv_gui_resources_api
{
public:
	fake_gui_resources(const fake_process_data& process, uint32_t caller_session)
		: process_(process), caller_session_(caller_session)
	{
	}

	void clear_last_error() override { last_error_ = 0; }
	uint32_t count(bool user_objects) override
	{
		if (process_.session != caller_session_)
		{
			last_error_ = ACCESS_DENIED;
			return 0;
		}
		return static_cast<uint32_t>(user_objects ? process_.user_objects : process_.gdi);
	}
	uint32_t last_error() override { return last_error_; }

private:
	static constexpr uint32_t ACCESS_DENIED = 5, INSUFFICIENT_BUFFER = 122;

	const fake_process_data& process_;
	uint32_t caller_session_;
	uint32_t last_error_ = INSUFFICIENT_BUFFER;
};

class fake_processes : public orv_process_source
{
public:
	std::vector<fake_process_data> processes;
	uint32_t caller_session = 1;  // the session of the agent itself
	bool fail_snapshot = false;
	std::atomic<int> open_handles{0};
	std::atomic<int> opened{0};

	int snapshot(std::vector<orv_process_entry>& entries) override
	{
		if (fail_snapshot)
			return FAIL;
		entries.reserve(processes.size());
		for (const fake_process_data& p : processes)
			entries.push_back(p.entry);
		return SUCCEED;
	}

	std::unique_ptr<orv_process> open(uint32_t pid) override
	{
		for (const fake_process_data& p : processes)
		{
			if (p.entry.pid == pid && p.openable)
				return std::make_unique<handle>(p, caller_session, open_handles, opened);
		}
		return nullptr;
	}

private:
	class handle : public orv_process
	{
	public:
		handle(const fake_process_data& data, uint32_t caller_session, std::atomic<int>& open,
				std::atomic<int>& opened)
			: data_(data), caller_session_(caller_session), open_(open)
		{
			open_++;
			opened++;
		}
		~handle() override { open_--; }

		int user(std::string& account) override
		{
			if (!data_.token_readable)
				return FAIL;
			account = data_.user;
			return SUCCEED;
		}
		int memory(orv_process_memory& memory) override
		{
			memory = data_.memory;
			return SUCCEED;
		}
		int times(orv_process_times& times) override
		{
			times = data_.times;
			return SUCCEED;
		}
		int gui_objects(uint64_t& gdi, uint64_t& user) override
		{
			if (data_.no_gui)
				return FAIL;
			fake_gui_resources api(data_, caller_session_);
			return orv_read_gui_objects(api, gdi, user);
		}
		int io(orv_process_io& io) override
		{
			if (data_.no_io)
				return FAIL;
			io = data_.io;
			return SUCCEED;
		}

	private:
		const fake_process_data& data_;
		uint32_t caller_session_;
		std::atomic<int>& open_;
	};
};

// One service of the fake control manager.
struct fake_service_data
{
	std::string name;
	std::string display_name;
	std::string description;
	orv_service_config config;
	uint32_t state = ORV_SVC_RUNNING;
	bool openable = true, state_readable = true, config_readable = true, description_readable = true;
};

class fake_services : public orv_service_source
{
public:
	std::vector<fake_service_data> services;
	bool fail_manager = false, fail_enumerate = false;
	std::atomic<int> open_handles{0};

	std::unique_ptr<orv_service_manager> open_manager() override
	{
		if (fail_manager)
			return nullptr;
		return std::make_unique<manager>(*this);
	}

private:
	class service : public orv_service
	{
	public:
		service(const fake_service_data& data, std::atomic<int>& open) : data_(data), open_(open) { open_++; }
		~service() override { open_--; }

		int state(uint32_t& state) override
		{
			if (!data_.state_readable)
				return FAIL;
			state = data_.state;
			return SUCCEED;
		}
		int config(orv_service_config& config, std::string& error) override
		{
			if (!data_.config_readable)
			{
				error = "Access is denied.";
				return FAIL;
			}
			config = data_.config;
			config.display_name = data_.display_name;
			return SUCCEED;
		}
		int description(std::string& description, std::string& error) override
		{
			if (!data_.description_readable)
			{
				error = "Access is denied.";
				return FAIL;
			}
			description = data_.description;
			return SUCCEED;
		}

	private:
		const fake_service_data& data_;
		std::atomic<int>& open_;
	};

	class manager : public orv_service_manager
	{
	public:
		explicit manager(fake_services& owner) : owner_(owner) { owner_.open_handles++; }
		~manager() override { owner_.open_handles--; }

		std::unique_ptr<orv_service> open(const std::string& name) override
		{
			for (const fake_service_data& s : owner_.services)
			{
				// The control manager finds service names without regard to case.
				if (s.openable && s.name.size() == name.size() &&
						0 == orv_compare_nocase_n(s.name, name, name.size()))
				{
					return std::make_unique<service>(s, owner_.open_handles);
				}
			}
			return nullptr;
		}
		std::optional<std::string> key_name(const std::string& display_name) override
		{
			for (const fake_service_data& s : owner_.services)
			{
				if (s.display_name == display_name)
					return s.name;
			}
			return std::nullopt;
		}
		int enumerate(std::vector<orv_service_entry>& entries, std::string& error) override
		{
			if (owner_.fail_enumerate)
			{
				error = "Access is denied.";
				return FAIL;
			}
			entries.reserve(owner_.services.size());
			for (const fake_service_data& s : owner_.services)
				entries.push_back({s.name, s.display_name, s.state});
			return SUCCEED;
		}

	private:
		fake_services& owner_;
	};
};

class fake_wmi : public orv_wmi_source
{
public:
	// Keyed by namespace and query joined with a '|'.
	std::map<std::string, orv_wmi_value> answers;
	std::atomic<int> queries{0};

	orv_wmi_value first_value(const std::string& wmi_namespace, const std::string& query,
			orv_wmi_form form) override
	{
		queries++;
		const auto it = answers.find(wmi_namespace + "|" + query);
		if (answers.end() == it)
			return {};
		orv_wmi_value value = it->second;
		if (orv_wmi_form::text == form && orv_wmi_kind::integer == value.kind)
		{
			value.kind = orv_wmi_kind::text;
			value.text = std::to_string(value.integer);
		}
		return value;
	}
};

class fake_com : public orv_com_api
{
public:
	std::atomic<int> initialized{0}, uninitialized{0};
	bool fail_initialize = false;
	orv_com_security security = orv_com_security::set;

	int initialize() override
	{
		if (fail_initialize)
			return FAIL;
		initialized++;
		return SUCCEED;
	}
	orv_com_security set_default_security() override { return security; }
	void uninitialize() override { uninitialized++; }
};

class fake_system : public orv_system_source
{
public:
	bool version_readable = true;
	unsigned architecture = 9;
	orv_time_now time;

	int windows_version(orv_windows_version& version) override
	{
		if (!version_readable)
			return FAIL;
		version.major = 6;
		version.minor = 1;
		version.build = 7601;
		return SUCCEED;
	}
	unsigned native_architecture() override { return architecture; }
	int now(orv_time_now& now) override
	{
		now = time;
		return SUCCEED;
	}
};

// Every fake, installed as the facilities in use while it lives; the
// previous facilities come back when it goes.
struct winsys_fakes
{
	fake_memory memory;
	fake_volumes volumes;
	fake_iphelper iphelper;
	fake_processes processes;
	fake_services services;
	fake_wmi wmi;
	fake_com com;
	fake_system system;
	orv_winsys_facilities saved;

	winsys_fakes() : saved(orv_winsys())
	{
		orv_winsys() = {&memory, &volumes, &iphelper, &processes, &services, &wmi, &com, &system};
	}
	~winsys_fakes() { orv_winsys() = saved; }
	winsys_fakes(const winsys_fakes&) = delete;
	winsys_fakes& operator=(const winsys_fakes&) = delete;
};

#endif
