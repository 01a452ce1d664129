// Cursor-based item key validation, used for both halves of an alias
// definition so that a bad one can be reported by character position.
#include "orvsysinfo.h"

namespace
{

enum class skip_state
{
	between,
	quoted,
	unquoted,
};

void skip_blanks(const char*& p)
{
	while (*p == ' ')
		p++;
}

}  // namespace

int orv_skip_item_key(const char*& cursor)
{
	const char* p = cursor;

	while (orv_key_char_allowed(*p))
		p++;

	if (p == cursor)
		return FAIL;

	if (*p != '[')
	{
		cursor = p;
		return SUCCEED;
	}

	p++;

	// d counts open arrays: 0 means directly inside the parameter block.
	int d = 0;
	skip_state state = skip_state::between;

	while (*p != '\0')
	{
		switch (state)
		{
			case skip_state::between:
				if (*p == ' ' || *p == ',')
				{
					p++;
				}
				else if (*p == '"')
				{
					state = skip_state::quoted;
					p++;
				}
				else if (*p == '[')
				{
					d++;
					p++;
				}
				else if (*p == ']' && d == 0)
				{
					p++;
					if (*p != '[')
					{
						cursor = p;
						return SUCCEED;
					}
					// A further block follows.
					p++;
				}
				else if (*p == ']')
				{
					p++;
					skip_blanks(p);
					if (d == 1 && *p == ']')
					{
						cursor = p + 1;
						return SUCCEED;
					}
					if (*p != ',' && !(d > 1 && *p == ']'))
					{
						cursor = p;
						return FAIL;
					}
					d--;
				}
				else
				{
					state = skip_state::unquoted;
					p++;
				}
				break;

			case skip_state::quoted:
				if (*p == '\\' && p[1] == '"')
				{
					p += 2;
				}
				else if (*p == '"')
				{
					p++;
					skip_blanks(p);
					if (d == 0 && *p == ']')
					{
						if (p[1] != '[')
						{
							cursor = p + 1;
							return SUCCEED;
						}
						p += 2;
						state = skip_state::between;
					}
					else if (*p == ',' || (d > 0 && *p == ']'))
					{
						state = skip_state::between;
					}
					else
					{
						cursor = p;
						return FAIL;
					}
				}
				else
				{
					p++;
				}
				break;

			case skip_state::unquoted:
				if (*p == ',')
				{
					state = skip_state::between;
					p++;
				}
				else if (*p == ']' && d == 0)
				{
					if (p[1] != '[')
					{
						cursor = p + 1;
						return SUCCEED;
					}
					p += 2;
					state = skip_state::between;
				}
				else if (*p == ']')
				{
					// The between state closes the array level.
					state = skip_state::between;
				}
				else
				{
					p++;
				}
				break;
		}
	}

	cursor = p;
	return FAIL;
}
