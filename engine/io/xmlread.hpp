// XML from outside (mind maps, outlines, GraphML, GEXF), read by the RapidXML
// parser of Boost.PropertyTree only after a scan that keeps its recursion
// within the stack and refuses entity declarations.
#pragma once

#include <boost/property_tree/detail/rapidxml.hpp>
#include <memory>
#include <string>
#include <string_view>

namespace cv {

namespace rx = boost::property_tree::detail::rapidxml;
using XmlNode = rx::xml_node<char>;
using XmlDoc = rx::xml_document<char>;

// The text parsed in place (it must outlive the document), or none when it
// is not well-formed XML of one root element, declares entities or nests
// elements beyond any real document.
std::unique_ptr<XmlDoc> parseXml(std::string& text);
// The document's root element.
const XmlNode& xmlRoot(const XmlDoc& doc);

// An element's or attribute's name without its namespace prefix.
std::string_view localName(const XmlNode& el);
// The attribute's value as valid UTF-8; empty when missing.
std::string xmlAttr(const XmlNode& el, const char* name);
// Every text below the element in document order, as valid UTF-8.
std::string textContent(const XmlNode& el);

}  // namespace cv
