// What an active-checks thread takes from the buffer file at start: the last
// list of checks of its server, run while the server cannot be reached, and
// the positions its log items stored.
#include "active_checks.h"

#include "orvlog.h"

void load_stored_positions(active_checks_state& st, const char* host, unsigned short port)
{
	if (nullptr == st.settings.store)
		return;

	const std::string key = store_server_key(host, port);

	st.stored_positions = st.settings.store->positions(key);

	if (const int64_t held = st.settings.store->count(key); 0 != held)
	{
		orv_log(LOG_LEVEL_INFORMATION, "buffer file \"%s\" holds %lld values for [%s:%hu]; they are sent first",
				st.settings.store->path().c_str(), static_cast<long long>(held), host, port);
	}
}

int use_stored_check_list(active_checks_state& st, const char* host, unsigned short port)
{
	if (nullptr == st.settings.store)
		return FAIL;

	const std::optional<std::string> list = st.settings.store->check_list(store_server_key(host, port));

	// Only once: from then on the list is this thread's own until the
	// server sends another.
	st.have_list = true;

	if (!list || SUCCEED != parse_list_of_checks(st, list->c_str(), host, port))
		return FAIL;

	orv_log(LOG_LEVEL_WARNING, "active checks of [%s:%hu] run from the list kept in buffer file \"%s\" until the"
			" server answers", host, port, st.settings.store->path().c_str());

	return SUCCEED;
}
