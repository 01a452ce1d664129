// The agent's title, usage table and help lines.
#include "program_texts.h"

const orv_program_texts& agent_program_texts()
{
	static const orv_program_texts texts = {
		"orvane_duvure Win64 (service)",
		{
			{"[-c config-file]"},
			{"[-c config-file]", "-p"},
			{"[-c config-file]", "-t item-key"},
			{"[-c config-file]", "-i", "[-m]"},
			{"[-c config-file]", "-d", "[-m]"},
			{"[-c config-file]", "-s", "[-m]"},
			{"[-c config-file]", "-x", "[-m]"},
			{"-h"},
			{"-V"},
		},
		{
			"A Orvane daemon for monitoring of various server parameters.",
			"",
			"Options:",
			"  -c --config config-file        Absolute path to the configuration file",
			"                                 (default: \"C:\\orvane_duvure.conf\")",
			"  -f --foreground                Run Orvane agent in foreground",
			"  -p --print                     Print known items and exit",
			"  -t --test item-key             Test specified item and exit",
			"  -m --multiple-agents           For -i -d -s -x functions service name will",
			"                                 include Hostname parameter specified in",
			"                                 configuration file",
			"Functions:",
			"",
			"  -i --install                   Install Orvane agent as service",
			"  -d --uninstall                 Uninstall Orvane agent from service",
			"  -s --start                     Start Orvane agent service",
			"  -x --stop                      Stop Orvane agent service",
			"",
			"  -h --help                      Display this help message",
			"  -V --version                   Display version number",
			"",
			"Example: orvane_duvure -c C:\\orvane\\orvane_duvure.conf",
		},
	};

	return texts;
}
