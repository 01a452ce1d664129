// Asking the server for the list of active checks: the request with the host
// name and metadata, the exchange, and the log lines of its changing fate.
#include "active_checks.h"

#include "orvcomms.h"
#include "orvlog.h"
#include "orvsysinfo.h"

namespace
{
// Host metadata taken from an item is cut to this many characters.
constexpr size_t max_metadata_chars = 255;
// The listen port that the request leaves out.
constexpr int default_listen_port = 10050;

// Runs the item locally and adds "host_metadata" only when it yields non-empty, valid UTF-8 text.
// In the other cases a warning is logged and the field is left out, so the request still goes to
// the server.
void put_metadata_from_item(const std::string& item, orv_json_writer& j)
{
	orv_metric_result result;
	const std::string* text = nullptr;

	if (SUCCEED == orv_dispatch_item(item.c_str(), DISPATCH_LOCAL | DISPATCH_ALIAS, result))
		text = orv_result_get(result, RESULT_STR);

	if (nullptr == text || text->empty())
	{
		orv_log(LOG_LEVEL_WARNING, "cannot get host metadata using \"%s\" item specified by \"HostMetadataItem\""
				" configuration parameter", item.c_str());
		return;
	}

	if (SUCCEED != orv_utf8_valid(*text))
	{
		orv_log(LOG_LEVEL_WARNING, "cannot get host metadata using \"%s\" item specified by \"HostMetadataItem\""
				" configuration parameter: returned value is not an UTF-8 string", item.c_str());
		return;
	}

	std::string metadata = *text;

	// The limit counts characters while resize() takes bytes, hence the conversion: 300 two-byte
	// characters (600 bytes) become 255 characters in 510 bytes. The validity check comes first
	// because both helpers work on UTF-8 text.
	if (max_metadata_chars < orv_utf8_count(metadata))
	{
		orv_log(LOG_LEVEL_WARNING, "the returned value of \"%s\" item specified by \"HostMetadataItem\""
				" configuration parameter is too long, using first %d characters", item.c_str(),
				static_cast<int>(max_metadata_chars));
		metadata.resize(orv_utf8_prefix_bytes(metadata, max_metadata_chars));
	}

	orv_json_put_value(j, "host_metadata", metadata.c_str(), orv_json_kind::text);
}
}  // namespace

void build_active_checks_request(const active_checks_settings& settings, orv_json_writer& j)
{
	orv_json_put_value(j, "request", "active checks", orv_json_kind::text);
	orv_json_put_value(j, "host", settings.hostname.c_str(), orv_json_kind::text);

	// Fixed metadata wins, even when it is an empty string, and then the item is not run at all.
	if (settings.host_metadata)
		orv_json_put_value(j, "host_metadata", settings.host_metadata->c_str(), orv_json_kind::text);
	else if (settings.host_metadata_item)
		put_metadata_from_item(*settings.host_metadata_item, j);

	if (settings.listen_ip)
	{
		// Without a comma find() gives npos and substr() takes the whole text; "a,b" gives "a".
		const std::string first = settings.listen_ip->substr(0, settings.listen_ip->find(','));

		orv_json_put_value(j, "ip", first.c_str(), orv_json_kind::text);
	}

	if (default_listen_port != settings.listen_port)
		orv_json_put_uint64(j, "port", static_cast<uint64_t>(settings.listen_port));
}

// SUCCEED means that an answer arrived, not that its list could be used. Connect, send or receive
// errors give FAIL and leave the current list as it is.
int refresh_active_checks(active_checks_state& st, const char* host, unsigned short port)
{
	orv_log(LOG_LEVEL_DEBUG, "In %s() host:'%s' port:%hu", __func__, host, port);

	orv_json_writer j;

	orv_json_writer_init(j, ORV_JSON_STAT_BUF_LEN);
	build_active_checks_request(st.settings, j);

	orv_tls_client_connection tls;
	int ret = FAIL;

	if (SUCCEED == active_connection_security(st.settings, tls))
	{
		std::unique_ptr<active_channel> channel = st.settings.open_channel();
		const char* source_ip = st.settings.source_ip ? st.settings.source_ip->c_str() : nullptr;
		// Points into the channel's own data and is valid only until the next call on it, so the
		// answer is parsed and stored before error_text() and close().
		const char* answer = nullptr;

		if (SUCCEED == channel->connect(source_ip, host, port, st.settings.timeout, tls.kind, tls.arg1, tls.arg2))
		{
			orv_log(LOG_LEVEL_DEBUG, "sending [%s]", j.buffer);

			if (SUCCEED == channel->send(j.buffer, j.size))
			{
				orv_log(LOG_LEVEL_DEBUG, "before read");

				if (SUCCEED == channel->recv(ORV_NET_RECV_UNTIL_CLOSE, answer))
				{
					orv_log(LOG_LEVEL_DEBUG, "got [%s]", answer);

					if (SUCCEED != st.last_refresh)
					{
						orv_log(LOG_LEVEL_WARNING, "active check configuration update from [%s:%hu] is working"
								" again", host, port);
					}

					// Once an answer arrived the refresh counts as done,
					// whatever the answer held.
					if (SUCCEED == parse_list_of_checks(st, answer, host, port) && nullptr != st.settings.store)
						st.settings.store->save_check_list(store_server_key(host, port), answer);
					// Set even when the list did not parse; only a list that parsed is saved to
					// the buffer file, so a bad answer doesn't replace the stored one.
					st.have_list = true;
					ret = SUCCEED;
				}
			}
		}

		// Copied before close(), which would be a later operation on the channel than the one that
		// failed.
		const std::string error = channel->error_text();

		channel->close();

		if (SUCCEED != ret && SUCCEED == st.last_refresh)
		{
			orv_log(LOG_LEVEL_WARNING, "active check configuration update from [%s:%hu] started to fail (%s)", host,
					port, error.c_str());
		}
	}

	// Must follow both comparisons above, which need the previous outcome to warn only on a
	// change: after a success, two failures and another success log one warning of each kind.
	st.last_refresh = ret;

	orv_log(LOG_LEVEL_DEBUG, "End of %s():%s", __func__, orv_result_text(ret));

	return ret;
}
