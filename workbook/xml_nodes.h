// Small helpers over pugixml shared by the package readers: elements are matched by their
// local name, because some producers write every element with a prefix (x:sheet).
#pragma once

#include <pugixml.hpp>
#include <string_view>

namespace iploc::workbook {

inline constexpr unsigned kXmlParseOptions = pugi::parse_default | pugi::parse_declaration;

// The name without its namespace prefix.
std::string_view LocalName(const char* qualified);
// The first child element with this local name; an empty node when there is none.
pugi::xml_node Child(pugi::xml_node parent, std::string_view localName);
// The first attribute with a namespace prefix and this local name (r:id for "id"); an empty
// attribute when there is none.
pugi::xml_attribute PrefixedAttribute(pugi::xml_node node, std::string_view localName);
// Sets the attribute, adding it when the element does not have it yet.
void SetAttribute(pugi::xml_node node, const char* name, const char* value);

} // namespace iploc::workbook
