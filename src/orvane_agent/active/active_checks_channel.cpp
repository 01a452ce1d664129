// The real channel to an active server: one TCP connection with the
// product's framing (and TLS when the connection kind asks for it).
#include "active_checks_settings.h"

#include "orvcomms.h"

namespace
{
class tcp_channel final : public active_channel
{
public:
	int connect(const char* source_ip, const char* host, unsigned short port, int time_limit, int kind,
			const char* tls_arg1, const char* tls_arg2) override
	{
		return orv_net_connect(connection_, source_ip, host, port, time_limit, kind, tls_arg1, tls_arg2);
	}

	int send(const char* data, size_t size) override
	{
		return orv_net_send(connection_, data, size, ORV_NET_SEND_HEADER, 0);
	}

	int recv(int flags, const char*& answer) override
	{
		if (FAIL == orv_net_recv(connection_, flags, 0))
			return FAIL;

		answer = connection_.data;
		return SUCCEED;
	}

	void close() override
	{
		orv_net_close(connection_);
	}

	std::string error_text() const override
	{
		return orv_net_error_text();
	}

private:
	orv_connection connection_;
};
}  // namespace

std::unique_ptr<active_channel> active_tcp_channel()
{
	return std::make_unique<tcp_channel>();
}
