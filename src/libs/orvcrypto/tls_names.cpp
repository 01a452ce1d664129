// Distinguished names as text, and the checks of the peer certificate's
// issuer and subject.
#include "tls_internal.h"
#include "tls_session.h"

#include <mbedtls/oid.h>

#include <cstring>
#include <string_view>
#include <vector>

#include "orvlog.h"

namespace
{

// Appends to a NUL-terminated text that may hold size - 1 characters.
class bounded_text
{
public:
	bounded_text(char* buffer, size_t size) : buffer_(buffer), size_(size)
	{
		// With a size of 0 the buffer is never touched, and both append forms refuse everything
		// afterwards.
		if (0 < size_)
			buffer_[0] = '\0';
	}

	// Appends all of the text or none of it, so a refused call leaves the earlier text intact and
	// terminated.
	bool append(std::string_view text)
	{
		// The test for 0 comes first because size_ - 1 would wrap around. With size_ 8 and length_
		// 5 there is room for 2 characters: a text of 3 is refused and one of 2 fills the buffer
		// up to its NUL.
		if (0 == size_ || size_ - 1 - length_ < text.size())
			return false;

		std::memcpy(buffer_ + length_, text.data(), text.size());
		length_ += text.size();
		buffer_[length_] = '\0';

		return true;
	}

	bool append(char c) { return append(std::string_view(&c, 1)); }

	// The dotted numeric form of an OID, written in place.
	bool append_numeric_oid(const mbedtls_asn1_buf& oid)
	{
		if (0 == size_)
			return false;

		int n = mbedtls_oid_get_numeric_string(buffer_ + length_, size_ - length_, &oid);

		// A negative result is a library error, and a result that reaches the remaining size means
		// the digits did not fit with their NUL.
		if (0 > n || static_cast<size_t>(n) >= size_ - length_)
		{
			// The failed call may have left some digits behind, so the text is cut back to its
			// earlier end.
			buffer_[length_] = '\0';
			return false;
		}

		length_ += static_cast<size_t>(n);

		return true;
	}

private:
	char* buffer_;
	size_t size_;
	// Stays at or below size_ - 1 when size_ is not 0, which keeps the subtractions above from
	// wrapping; buffer_[length_] is the terminating NUL.
	size_t length_ = 0;
};

constexpr const char* too_small = "output buffer too small";

bool is_continuation(unsigned char c)
{
	return 0x80 == (c & 0xC0);
}

// The length of the UTF-8 sequence a lead byte starts, or 0.
size_t sequence_length(unsigned char lead)
{
	if (0xC0 == (lead & 0xE0))
		return 2;

	if (0xE0 == (lead & 0xF0))
		return 3;

	if (0xF0 == (lead & 0xF8))
		return 4;

	// Continuation bytes (0x80 to 0xBF) and bytes from 0xF8 up start no sequence.
	return 0;
}

// i is the character's position in a value of length bytes. The caller passes i below length, so
// length - 1 cannot wrap.
bool needs_escape(unsigned char c, size_t i, size_t length)
{
	switch (c)
	{
		case '"':
		case '+':
		case ',':
		case ';':
		case '<':
		case '>':
		case '\\':
			return true;
		case ' ':
			// A blank is escaped only at either end of the value: in " a b " the first and last
			// are, the middle one is not.
			return 0 == i || length - 1 == i;
		case '#':
			return 0 == i;
		default:
			return false;
	}
}

// Validates and copies the value piece by piece. On FAIL, out keeps what was appended so far, so
// the caller must discard the text.
int append_value(bounded_text& out, const mbedtls_asn1_buf& value, std::string& error)
{
	const unsigned char* p = value.p;
	const size_t length = value.len;

	for (size_t i = 0; i < length;)
	{
		unsigned char c = p[i];

		if (0x80 <= c)
		{
			// A whole sequence, but only when its continuation bytes are all
			// there: a lead byte must never carry the copy past the value.
			size_t n = sequence_length(c);

			// A value ending in 0xE2 0x82 has 2 bytes left where the lead byte asks for 3, so it
			// is refused before p[i + 2] is read.
			if (0 == n || length - i < n)
			{
				error = "invalid UTF-8 character";
				return FAIL;
			}

			for (size_t k = 1; k < n; k++)
			{
				if (!is_continuation(p[i + k]))
				{
					error = "invalid UTF-8 character";
					return FAIL;
				}
			}

			if (!out.append(std::string_view(reinterpret_cast<const char*>(p + i), n)))
			{
				error = too_small;
				return FAIL;
			}

			i += n;
			continue;
		}

		// The finished text is handled as a C string and compared with strcmp(). A NUL let through
		// would end it early, and a value such as "good", NUL, "bad" would match a required
		// "good".
		if ('\0' == c)
		{
			error = "null byte in certificate, could be an attack";
			return FAIL;
		}

		if (0x20 > c || 0x7F == c)
		{
			error = "non-printable character in certificate";
			return FAIL;
		}

		// The backslash goes in before its character, so "a,b" becomes "a\,b".
		if ((needs_escape(c, i, length) && !out.append('\\')) || !out.append(static_cast<char>(c)))
		{
			error = too_small;
			return FAIL;
		}

		i++;
	}

	return SUCCEED;
}

// Renders a name into a text of at most ORV_TLS_DN_TEXT_MAX characters.
int render(const mbedtls_x509_name* dn, std::string& text, std::string& error)
{
	char buffer[ORV_TLS_DN_TEXT_MAX + 1];

	// The caller's text is replaced only when the whole name was rendered.
	if (SUCCEED != orv_tls_dn_to_text(dn, buffer, sizeof(buffer), error))
		return FAIL;

	text = buffer;

	return SUCCEED;
}

}  // namespace

// A null dn gives an empty text and SUCCEED.
int orv_tls_dn_to_text(const mbedtls_asn1_named_data* dn, char* buffer, size_t size, std::string& error)
{
	// The library's list links forwards only, so its nodes are collected first to be walked
	// backwards: C=LV, O=Org, CN=host comes out as "CN=host,O=Org,C=LV".
	std::vector<const mbedtls_asn1_named_data*> components;
	bounded_text out(buffer, size);
	bool first = true;

	for (; nullptr != dn; dn = dn->next)
		components.push_back(dn);

	// The last component of the certificate's sequence comes first.
	for (auto it = components.rbegin(); it != components.rend(); ++it)
	{
		const mbedtls_asn1_named_data& component = **it;

		// Skipped before the separator is written, so an entry without an OID leaves no stray
		// comma.
		if (nullptr == component.oid.p)
			continue;

		if (!first && !out.append(','))
		{
			error = too_small;
			return FAIL;
		}

		first = false;

		const char* short_name = nullptr;
		bool written = 0 == mbedtls_oid_get_attr_short_name(&component.oid, &short_name) ?
				out.append(short_name) : out.append_numeric_oid(component.oid);

		if (!written || !out.append('='))
		{
			error = too_small;
			return FAIL;
		}

		if (SUCCEED != append_value(out, component.val, error))
			return FAIL;
	}

	return SUCCEED;
}

tls_name_mismatch tls_compare_names(const char* peer_issuer, const char* peer_subject, const char* issuer,
		const char* subject)
{
	const auto differs = [](const char* peer, const char* required) {
		// The comparison is exact, so a required name has to use the same component order, short
		// names and escapes as orv_tls_dn_to_text() produces. A peer name that is unknown fails
		// any requirement.
		return nullptr != required && '\0' != *required && (nullptr == peer || 0 != std::strcmp(peer, required));
	};

	return {differs(peer_issuer, issuer), differs(peer_subject, subject)};
}

int orv_tls_check_names(const char* peer_issuer, const char* peer_subject, const char* issuer,
		const char* subject, std::string& error)
{
	const auto [issuer_differs, subject_differs] = tls_compare_names(peer_issuer, peer_subject, issuer, subject);

	error.clear();

	// A reported difference implies a non-null required name, so only the peer's name needs a
	// substitute for null.
	if (issuer_differs)
		error = orv_format("issuer: peer: \"%s\", required: \"%s\"", peer_issuer ? peer_issuer : "", issuer);

	if (subject_differs)
	{
		if (!error.empty())
			error += ", ";

		orv_format_append(error, "subject: peer: \"%s\", required: \"%s\"", peer_subject ? peer_subject : "",
				subject);
	}

	return issuer_differs || subject_differs ? FAIL : SUCCEED;
}

// With neither name required it succeeds without looking at the certificate, so the peer need not
// have sent one.
int tls_check_peer_required_names(const mbedtls_ssl_context& ssl, const char* issuer, const char* subject,
		std::string& error)
{
	bool issuer_required = nullptr != issuer && '\0' != *issuer;
	bool subject_required = nullptr != subject && '\0' != *subject;

	if (!issuer_required && !subject_required)
		return SUCCEED;

	const mbedtls_x509_crt* cert = mbedtls_ssl_get_peer_cert(&ssl);

	if (nullptr == cert)
	{
		error = "cannot obtain peer certificate";
		return FAIL;
	}

	std::string peer_issuer, peer_subject, reason;

	if (issuer_required && SUCCEED != render(&cert->issuer, peer_issuer, reason))
	{
		error = "cannot obtain peer certificate issuer: " + reason;
		return FAIL;
	}

	if (subject_required && SUCCEED != render(&cert->subject, peer_subject, reason))
	{
		error = "cannot obtain peer certificate subject: " + reason;
		return FAIL;
	}

	// A name that was not required was not rendered and is passed as empty text, which the
	// comparison ignores for the same reason.
	return orv_tls_check_names(peer_issuer.c_str(), peer_subject.c_str(), issuer, subject, error);
}

void tls_log_peer_certificate(const mbedtls_ssl_context& ssl, const char* function)
{
	// Leaves early so that the names are not rendered for a message nobody would see.
	if (SUCCEED != orv_log_check_level(LOG_LEVEL_DEBUG))
		return;

	const mbedtls_x509_crt* cert = mbedtls_ssl_get_peer_cert(&ssl);

	if (nullptr == cert)
	{
		orv_log(LOG_LEVEL_DEBUG, "%s() cannot obtain peer certificate", function);
		return;
	}

	std::string issuer, subject, error;

	if (SUCCEED != render(&cert->issuer, issuer, error))
	{
		orv_log(LOG_LEVEL_DEBUG, "%s() cannot obtain peer certificate issuer: %s", function, error.c_str());
		return;
	}

	if (SUCCEED != render(&cert->subject, subject, error))
	{
		orv_log(LOG_LEVEL_DEBUG, "%s() cannot obtain peer certificate subject: %s", function, error.c_str());
		return;
	}

	char serial[128];

	if (0 > mbedtls_x509_serial_gets(serial, sizeof(serial), &cert->serial))
	{
		orv_log(LOG_LEVEL_DEBUG, "%s() cannot obtain peer certificate serial", function);
		return;
	}

	orv_log(LOG_LEVEL_DEBUG, "%s() peer certificate issuer:\"%s\" subject:\"%s\" serial:\"%s\"", function,
			issuer.c_str(), subject.c_str(), serial);
}

int orv_tls_peer_names(const orv_connection& s, std::string& issuer, std::string& subject)
{
	const tls_session* session = tls_session_of(s);
	// The certificate belongs to the session's TLS context: it is only borrowed here and must not
	// be freed.
	const mbedtls_x509_crt* cert = nullptr == session ? nullptr : mbedtls_ssl_get_peer_cert(&session->ssl);

	if (nullptr == cert)
	{
		orv_log(LOG_LEVEL_WARNING, "no peer certificate, mbedtls_ssl_get_peer_cert() returned NULL");
		return FAIL;
	}

	std::string error;

	if (SUCCEED != render(&cert->issuer, issuer, error))
	{
		orv_log(LOG_LEVEL_WARNING, "error while getting issuer name: \"%s\"", error.c_str());
		return FAIL;
	}

	// The issuer is already stored when this fails, so callers should use neither text after FAIL.
	if (SUCCEED != render(&cert->subject, subject, error))
	{
		orv_log(LOG_LEVEL_WARNING, "error while getting subject name: \"%s\"", error.c_str());
		return FAIL;
	}

	return SUCCEED;
}

int orv_tls_check_peer_names(const orv_connection& s, std::string& error)
{
	std::string issuer, subject;

	if (SUCCEED != orv_tls_peer_names(s, issuer, subject))
	{
		ORV_THIS_SHOULD_NEVER_HAPPEN;
		error = orv_format("cannot get connection attributes for connection from %s", orv_net_peer_text(s));
		return FAIL;
	}

	// Checked settings hold no empty issuer or subject: a configured one is
	// always required.
	const orv_tls_settings& settings = orv_tls_configured_settings();
	// Uses the bare comparison instead of orv_tls_check_names(), so the error names the
	// connection's peer and not the two certificate names. When both differ, only the issuer is
	// reported.
	const tls_name_mismatch mismatch = tls_compare_names(issuer.c_str(), subject.c_str(),
			tls_text_or_null(settings.server_cert_issuer), tls_text_or_null(settings.server_cert_subject));

	if (mismatch.issuer)
	{
		error = orv_format("certificate issuer does not match for %s", orv_net_peer_text(s));
		return FAIL;
	}

	if (mismatch.subject)
	{
		error = orv_format("certificate subject does not match for %s", orv_net_peer_text(s));
		return FAIL;
	}

	return SUCCEED;
}
