// Links the document's bytes in as they are, straight from the file named by
// CORVELA_DOCUMENT. The build must recompile this file when that file
// changes, and must not let a compiler cache answer for it: the cache sees
// only this source, never the included bytes.
#include "document.hpp"

#ifndef CORVELA_DOCUMENT
#error "CORVELA_DOCUMENT must name the document to carry"
#endif

#ifdef _WIN32
#define CORVELA_READONLY ".section .rdata,\"dr\"\n"
#else
#define CORVELA_READONLY ".section .rodata\n"
#endif

asm(CORVELA_READONLY
    ".balign 16\n"
    "corvela_document_begin:\n"
    ".incbin \"" CORVELA_DOCUMENT "\"\n"
    "corvela_document_end:\n"
    ".text\n");

extern "C" const char corvela_document_begin[];
extern "C" const char corvela_document_end[];

namespace launcher {

std::string_view document() {
  return {corvela_document_begin, static_cast<std::size_t>(corvela_document_end - corvela_document_begin)};
}

}  // namespace launcher
