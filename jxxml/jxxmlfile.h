// Reading and writing XML files with TinyXML, shared by every reader of XML in the engine and the
// profiles (the path look-ups, the encoding-profile lists and the encoding-profile set).
#pragma once

#include <tinyxml.h>

#include <string>

// TinyXML parses an element's content one level deeper on its own stack for every nested
// element, so a small file of unclosed tags would exhaust the stack. A profile nests eight levels
// deep; a document that opens more elements at once than this is refused before it is parsed.
constexpr int kJxMaxXmlNesting = 256;

// True when TinyXML, parsing text with this encoding, never has more than limit elements open
// at once. The walk follows TinyXML's own parse (its node recognition and its readers for names,
// attributes, texts, comments, declarations and unknown markup), so no construct hides an element
// from it; it stops where TinyXML would stop with an error.
bool JxXmlNestingWithin(const char* text, TiXmlEncoding encoding, int limit = kJxMaxXmlNesting);

// The text that TinyXML's LoadFile parses from a file's bytes: up to the first zero byte, "\r\n"
// and "\r" made "\n", followed by zero bytes enough for TinyXML's reading of a UTF-8 lead byte
// at the very end (it steps over as many bytes as the lead byte announces).
std::string JxXmlFileText(const std::string& raw);

// Loads the file at path into doc as TinyXML's LoadFile does (line ends made "\n", the text read
// up to its first zero byte), after looking at the file: only a regular file is opened for
// reading (a named pipe or a device is never opened in a way that could block), and a document
// nested deeper than kJxMaxXmlNesting is refused. False when the file is not read or not parsed.
bool JxLoadXmlFile(TiXmlDocument& doc, const std::string& path, TiXmlEncoding encoding);

// Writes doc to a new file beside path and moves it over path once it is complete, so that a
// failed write leaves no partial file and keeps an earlier one whole. False when nothing was
// written.
bool JxSaveXmlFile(const TiXmlDocument& doc, const std::string& path);
