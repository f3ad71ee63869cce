/*
 * Name helpers over pugixml. LocalName cuts a name after its first colon, and Child and
 * PrefixedAttribute compare only that part, so x:sheet and sheet are found alike. SetAttribute
 * reuses an attribute the element already has or appends a new one.
 */
#include "workbook/xml_nodes.h"

namespace iploc::workbook {

std::string_view LocalName(const char* qualified) {
    std::string_view name(qualified);
    const std::size_t colon = name.find(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

pugi::xml_node Child(pugi::xml_node parent, std::string_view localName) {
    for (pugi::xml_node child : parent.children())
        if (child.type() == pugi::node_element && LocalName(child.name()) == localName) return child;
    return {};
}

pugi::xml_attribute PrefixedAttribute(pugi::xml_node node, std::string_view localName) {
    for (pugi::xml_attribute attribute : node.attributes()) {
        const std::string_view name(attribute.name());
        // Unprefixed attributes are skipped, so a search for "id" finds r:id but never a plain id.
        if (name.find(':') != std::string_view::npos && LocalName(attribute.name()) == localName)
            return attribute;
    }
    return {};
}

void SetAttribute(pugi::xml_node node, const char* name, const char* value) {
    pugi::xml_attribute attribute = node.attribute(name);
    if (!attribute) attribute = node.append_attribute(name);
    attribute.set_value(value);
}

} // namespace iploc::workbook
