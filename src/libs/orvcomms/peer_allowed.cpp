// The check of a peer against a list of allowed hosts.
#include "comms_internal.h"
#include "comms_os.h"

#include "orvlog.h"

#include <condition_variable>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace
{

// An IPv6 address that carries ipv4 in its IPv4-compatible (::a.b.c.d) or
// IPv4-mapped (::ffff:a.b.c.d) form.
bool carries_ipv4(const unsigned char* ipv6, const unsigned char* ipv4)
{
	static constexpr unsigned char zeros[10] = {};

	if (0 != std::memcmp(ipv6, zeros, 10))
		return false;

	bool compatible = 0 == ipv6[10] && 0 == ipv6[11];
	bool mapped = 0xff == ipv6[10] && 0xff == ipv6[11];

	return (compatible || mapped) && 0 == std::memcmp(ipv6 + 12, ipv4, 4);
}

}

bool net_address_matches(int family_a, const unsigned char* bytes_a, int family_b, const unsigned char* bytes_b)
{
	using comms_os::family_inet;
	using comms_os::family_inet6;

	if (family_inet == family_a && family_inet == family_b)
		return 0 == std::memcmp(bytes_a, bytes_b, 4);

	if (family_inet6 == family_a && family_inet6 == family_b)
		return 0 == std::memcmp(bytes_a, bytes_b, 16);

	if (family_inet == family_a && family_inet6 == family_b)
		return carries_ipv4(bytes_b, bytes_a);

	if (family_inet6 == family_a && family_inet == family_b)
		return carries_ipv4(bytes_a, bytes_b);

	return false;
}

namespace
{

// One element of an allowed-hosts list: an address written as numbers is
// parsed once; a host name's addresses come from the shared name cache.
struct allowed_element
{
	std::string name;
	bool numeric = false;
	std::vector<comms_os::address> addrs;
};

// The calling thread's last allowed-hosts list, parsed. A listener checks
// every connection against the same list.
struct parsed_list
{
	std::string text;
	bool valid = false;
	std::vector<allowed_element> elements;
};

thread_local parsed_list last_list;

const std::vector<allowed_element>& parse_list(const char* allowed_hosts)
{
	std::string_view list(nullptr != allowed_hosts ? allowed_hosts : "");

	if (last_list.valid && list == last_list.text)
		return last_list.elements;

	last_list.valid = false;
	last_list.text.assign(list);
	last_list.elements.clear();

	// The whole list is walked: a list cut at some length could end in a
	// shortened host that allows a peer nobody listed.
	std::string_view rest(list);

	while (!rest.empty())
	{
		size_t comma = rest.find(',');
		allowed_element element;
		int error_code;

		element.name.assign(rest.substr(0, comma));
		rest = std::string_view::npos == comma ? std::string_view() : rest.substr(comma + 1);

		if (element.name.empty())
			continue;

		// An address written as numbers needs no name service; one stream
		// entry of it is enough to compare with.
		element.numeric = SUCCEED == comms_os::resolve(element.name.c_str(), nullptr,
				comms_os::resolve_numeric_host, comms_os::type_stream, element.addrs, error_code);
		if (!element.numeric)
			element.addrs.clear();
		last_list.elements.push_back(std::move(element));
	}

	last_list.valid = true;

	return last_list.elements;
}

int system_resolver(const char* name, std::vector<comms_os::address>& out)
{
	int error_code;

	return comms_os::resolve(name, nullptr, 0, 0, out, error_code);
}

using address_list = std::shared_ptr<const std::vector<comms_os::address>>;

// The host names of allowed-hosts lists, shared by every thread that checks
// peers. A name is looked up at most once per refresh interval, so that
// however fast connections come, from whoever, the name service sees one
// lookup per name and interval and the listeners do not queue on it. A name
// that does not resolve is remembered as such for the same time.
class name_cache
{
public:
	// The addresses of name (empty when it does not resolve). A fresh result
	// is used as it is. Otherwise the first thread to ask looks the name up;
	// meanwhile the others keep the previous result, or, when there is none
	// yet, wait for that lookup instead of making their own.
	address_list addresses(const std::string& name)
	{
		std::unique_lock<std::mutex> lock(mutex_);

		for (;;)
		{
			// Looked up again after every wait: a replaced resolver empties
			// the map.
			entry& e = entries_[name];

			if (nullptr != e.addrs && (orv_clock_elapsed_seconds() - e.resolved_at < refresh_seconds_ || e.resolving))
				return e.addrs;

			if (!e.resolving)
			{
				e.resolving = true;
				break;
			}

			resolved_.wait(lock);
		}

		const net_name_resolver resolve = resolver_;
		const unsigned generation = generation_;

		lock.unlock();

		auto addrs = std::make_shared<std::vector<comms_os::address>>();

		if (SUCCEED != resolve(name.c_str(), *addrs))
			addrs->clear();

		lock.lock();

		// A replaced resolver forgot every entry, this one included.
		if (generation == generation_)
		{
			entry& done = entries_[name];

			done.addrs = addrs;
			done.resolved_at = orv_clock_elapsed_seconds();
			done.resolving = false;
		}

		resolved_.notify_all();

		return addrs;
	}

	void replace(net_name_resolver resolver, double refresh_seconds)
	{
		std::lock_guard<std::mutex> lock(mutex_);

		resolver_ = nullptr != resolver ? resolver : system_resolver;
		refresh_seconds_ = nullptr != resolver ? refresh_seconds : NET_NAME_REFRESH_SECONDS;
		entries_.clear();
		generation_++;
		resolved_.notify_all();
	}

private:
	struct entry
	{
		address_list addrs;
		double resolved_at = 0;
		bool resolving = false;
	};

	std::mutex mutex_;
	std::condition_variable resolved_;
	std::map<std::string, entry> entries_;
	net_name_resolver resolver_ = system_resolver;
	double refresh_seconds_ = NET_NAME_REFRESH_SECONDS;
	unsigned generation_ = 0;
};

name_cache& names()
{
	static name_cache cache;

	return cache;
}

bool any_matches(const std::vector<comms_os::address>& addrs, const comms_os::address& peer)
{
	for (const comms_os::address& addr : addrs)
	{
		if (net_address_matches(addr.family, addr.bytes, peer.family, peer.bytes))
			return true;
	}

	return false;
}

}  // namespace

void net_set_name_resolver(net_name_resolver resolver, double refresh_seconds)
{
	names().replace(resolver, refresh_seconds);
}

int orv_net_peer_allowed(const orv_connection& s, const char* allowed_hosts, bool allow_when_empty)
{
	if (allow_when_empty && (nullptr == allowed_hosts || '\0' == *allowed_hosts))
		return SUCCEED;

	comms_os::startup();

	comms_os::address peer;

	comms_os::decode(s.peer_address, peer);

	const std::vector<allowed_element>& elements = parse_list(allowed_hosts);

	// Addresses written as numbers first: a peer they allow never waits for
	// the name service. Whether a peer is allowed does not depend on order.
	for (const allowed_element& element : elements)
	{
		if (element.numeric && any_matches(element.addrs, peer))
			return SUCCEED;
	}

	// Elements that do not resolve are skipped.
	for (const allowed_element& element : elements)
	{
		if (!element.numeric && any_matches(*names().addresses(element.name), peer))
			return SUCCEED;
	}

	net_error_set("connection from \"%s\" rejected, allowed hosts: \"%s\"", orv_net_peer_text(s),
			nullptr != allowed_hosts ? allowed_hosts : "");

	return FAIL;
}
