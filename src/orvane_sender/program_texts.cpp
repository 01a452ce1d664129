// The sender's title, usage table and help lines.
#include "program_texts.h"

#include <algorithm>

namespace
{
using usage_line = std::vector<std::string>;

// Usage of the four ways to send without TLS.
const usage_line single_value = {"[-v]", "-z server", "[-p port]", "[-I IP-address]", "-s host", "-k key",
		"-o value"};
// The host is optional here because each input line names its own; -s only fills in for a host of
// "-". The -r option takes effect only when the input file is "-", standard input.
const usage_line input_file = {"[-v]", "-z server", "[-p port]", "[-I IP-address]", "[-s host]", "[-T]", "[-r]",
		"-i input-file"};
// With a configuration file the server and host turn optional, as the file can supply both. "[-z
// server]" must stay directly behind "-c config-file", since joined_config_and_server() erases
// whatever word follows that one.
const usage_line config_single_value = {"[-v]", "-c config-file", "[-z server]", "[-p port]", "[-I IP-address]",
		"[-s host]", "-k key", "-o value"};
// Combines the two lines above: server and host may come from the configuration file, while -T and
// -r belong to the input file.
const usage_line config_input_file = {"[-v]", "-c config-file", "[-z server]", "[-p port]", "[-I IP-address]",
		"[-s host]", "[-T]", "[-r]", "-i input-file"};

// Words without brackets are required for a certificate connection: CA file, certificate and key.
// The revocation list and the limits on the server certificate's issuer and subject are optional.
// An option and its argument form one element, so inserting the words cannot part them.
const usage_line certificate_words = {"--tls-connect cert", "--tls-ca-file CA-file", "[--tls-crl-file CRL-file]",
		"[--tls-server-cert-issuer cert-issuer]", "[--tls-server-cert-subject cert-subject]",
		"--tls-cert-file cert-file", "--tls-key-file key-file"};
// None is in brackets: a pre-shared key needs both its identity and its file.
const usage_line psk_words = {"--tls-connect psk", "--tls-psk-identity PSK-identity", "--tls-psk-file PSK-file"};

// The line with the TLS words inserted behind the host word.
usage_line with_tls(usage_line line, const usage_line& tls_words)
{
	// Both spellings are looked for, since single_value requires the host and the other three
	// lines bracket it. A line passed in must hold one of them: from end(), host + 1 would be out
	// of range.
	auto host = std::find_if(line.begin(), line.end(),
			[](const std::string& word) { return "-s host" == word || "[-s host]" == word; });

	// In single_value the host is at index 4, so the three words of psk_words take 5 to 7 and "-k
	// key" moves from 5 to 8: 7 words become 10. The insertion may reallocate, so host is not
	// valid afterwards.
	line.insert(host + 1, tls_words.begin(), tls_words.end());
	// The parameter is a copy, so the shared constant stays unchanged for the next variant.
	return line;
}

// The configuration file and the server override as one word.
usage_line joined_config_and_server(usage_line line)
{
	// The line must hold this exact word, with the server word right behind it. TLS words go in
	// behind the host, further on, so with_tls() may run first without parting the two.
	auto config = std::find(line.begin(), line.end(), "-c config-file");

	*config = "-c config-file [-z server]";
	// Drops the separate "[-z server]", now part of the word before it. For config_single_value
	// with certificate words, 8 + 7 = 15 words become 14.
	line.erase(config + 1);
	return line;
}
}  // namespace

// Builds the texts on the first call and returns the same object from then on. The base lines and
// TLS words are globals filled during start-up, so a call from another file's static initializer
// could come before they are built.
const orv_program_texts& sender_program_texts()
{
	// The order is title, usage lines, help lines. Each of the four base lines appears plain, with
	// certificate words and with key words, which makes 12; "-h" and "-V" bring the table to 14.
	// Usage and help are separate literals, so a new option must be added to both.
	static const orv_program_texts texts = {
		"orvane_sender Win64",
		{
			single_value,
			input_file,
			config_single_value,
			config_input_file,
			with_tls(single_value, certificate_words),
			with_tls(input_file, certificate_words),
			joined_config_and_server(with_tls(config_single_value, certificate_words)),
			with_tls(config_input_file, certificate_words),
			with_tls(single_value, psk_words),
			with_tls(input_file, psk_words),
			with_tls(config_single_value, psk_words),
			with_tls(config_input_file, psk_words),
			{"-h"},
			{"-V"},
		},
		{
			"Utility for sending monitoring data to Orvane server or proxy.",
			"",
			"General options:",
			"  -c --config config-file    Absolute path to Orvane agentd configuration file",
			"",
			"  -z --orvane-server server  Hostname or IP address of Orvane server or proxy",
			"                             to send data to. When used together with --config,",
			"                             overrides the first entry of \"ServerActive\"",
			"                             parameter specified in agentd configuration file",
			"",
			"  -p --port port             Specify port number of trapper process of Orvane",
			"                             server or proxy. When used together with --config,",
			"                             overrides the port of the first entry of",
			"                             \"ServerActive\" parameter specified in agentd",
			"                             configuration file (default: 10051)",
			"",
			"  -I --source-address IP-address   Specify source IP address. When used",
			"                             together with --config, overrides \"SourceIP\"",
			"                             parameter specified in agentd configuration file",
			"",
			"  -s --host host             Specify host name the item belongs to (as",
			"                             registered in Orvane frontend). Host IP address",
			"                             and DNS name will not work. When used together",
			"                             with --config, overrides \"Hostname\" parameter",
			"                             specified in agentd configuration file",
			"",
			"  -k --key key               Specify item key",
			"  -o --value value           Specify item value",
			"",
			"  -i --input-file input-file   Load values from input file. Specify - for",
			"                             standard input. Each line of file contains",
			"                             whitespace delimited: <host> <key> <value>.",
			"                             Specify - in <host> to use hostname from",
			"                             configuration file or --host argument",
			"",
			"  -T --with-timestamps       Each line of file contains whitespace delimited:",
			"                             <host> <key> <timestamp> <value>. This can be used",
			"                             with --input-file option. Timestamp should be",
			"                             specified in Unix timestamp format",
			"",
			"  -r --real-time             Send metrics one by one as soon as they are",
			"                             received. This can be used when reading from",
			"                             standard input",
			"",
			"  -v --verbose               Verbose mode, -vv for more details",
			"",
			"  -h --help                  Display this help message",
			"  -V --version               Display version number",
			"",
			"TLS connection options:",
			"  --tls-connect value        How to connect to server or proxy. Values:",
			"                               unencrypted - connect without encryption",
			"                                             (default)",
			"                               psk         - connect using TLS and a pre-shared",
			"                                             key",
			"                               cert        - connect using TLS and a",
			"                                             certificate",
			"",
			"  --tls-ca-file CA-file      Full pathname of a file containing the top-level",
			"                             CA(s) certificates for peer certificate",
			"                             verification",
			"",
			"  --tls-crl-file CRL-file    Full pathname of a file containing revoked",
			"                             certificates",
			"",
			"  --tls-server-cert-issuer cert-issuer   Allowed server certificate issuer",
			"",
			"  --tls-server-cert-subject cert-subject   Allowed server certificate subject",
			"",
			"  --tls-cert-file cert-file  Full pathname of a file containing the certificate",
			"                             or certificate chain",
			"",
			"  --tls-key-file key-file    Full pathname of a file containing the private key",
			"",
			"  --tls-psk-identity PSK-identity   Unique, case sensitive string used to",
			"                             identify the pre-shared key",
			"",
			"  --tls-psk-file PSK-file    Full pathname of a file containing the pre-shared",
			"                             key",
			"",
			"Example(s):",
			"  orvane_sender -z 127.0.0.1 -s \"Linux DB3\" -k db.connections -o 43",
			"",
			"  orvane_sender -z 127.0.0.1 -s \"Linux DB3\" -k db.connections -o 43 \\",
			"    --tls-connect cert --tls-ca-file /home/orvane/orvane_ca_file \\",
			"    --tls-server-cert-issuer \\",
			"    \"CN=Signing CA,OU=IT operations\" \\",
			"    --tls-server-cert-subject \\",
			"    \"CN=Orvane proxy,OU=IT operations\" \\",
			"    --tls-cert-file /home/orvane/orvane_duvure.crt \\",
			"    --tls-key-file /home/orvane/orvane_duvure.key",
			"",
			"  orvane_sender -z 127.0.0.1 -s \"Linux DB3\" -k db.connections -o 43 \\",
			"    --tls-connect psk --tls-psk-identity \"PSK ID Orvane agentd\" \\",
			"    --tls-psk-file /home/orvane/orvane_duvure.psk",
		},
	};

	return texts;
}
