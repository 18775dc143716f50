#include "check/StatusReply.h"

#include "config/IniStore.h"

#include <climits>
#include <cstring>
#include <expat.h>
#include <memory>

namespace briefwart::check {

namespace {

constexpr const char* kNotWellFormed = "Die Antwort ist kein wohlgeformtes XML-Dokument";
constexpr const char* kEntityDeclared = "Die Antwort deklariert Entities";
constexpr const char* kNoStatus = "Die Antwort enthält kein Element \"status\"";

struct ParserDeleter
{
    void operator()(XML_Parser p) const noexcept { XML_ParserFree(p); }
};

struct State
{
    XML_Parser parser = nullptr;
    int depth = 0;
    bool rootDone = false;
    bool found = false;
    // Depth of the count element while it is open, 0 otherwise.
    int captureDepth = 0;
    bool entityDeclared = false;
    std::string text;
};

void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char**)
{
    auto* s = static_cast<State*>(data);
    ++s->depth;
    // depth 1 is the document element, depth 2 its direct children.
    if (s->depth == 2 && !s->found && std::strcmp(name, "status") == 0) {
        s->found = true;
        s->captureDepth = 2;
    }
}

void XMLCALL onEnd(void* data, const XML_Char*)
{
    auto* s = static_cast<State*>(data);
    if (s->depth == s->captureDepth)
        s->captureDepth = 0;
    --s->depth;
    if (s->depth == 0) {
        // Whatever follows the document element is not looked at.
        s->rootDone = true;
        XML_StopParser(s->parser, XML_FALSE);
    }
}

void XMLCALL onText(void* data, const XML_Char* text, int length)
{
    auto* s = static_cast<State*>(data);
    if (s->captureDepth != 0)
        s->text.append(text, static_cast<std::size_t>(length));
}

// Declared entities (internal or external) are refused outright: no entity beyond the predefined ones and
// character references may ever be accepted, and nothing may expand.
void XMLCALL onEntityDecl(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*,
                          const XML_Char*, const XML_Char*, const XML_Char*)
{
    auto* s = static_cast<State*>(data);
    s->entityDeclared = true;
    XML_StopParser(s->parser, XML_FALSE);
}

// A reference to an entity that is not declared inside the document (possible once a DOCTYPE names an
// external subset) is reported here instead of as an error.
void XMLCALL onSkippedEntity(void* data, const XML_Char*, int)
{
    auto* s = static_cast<State*>(data);
    s->entityDeclared = true;
    XML_StopParser(s->parser, XML_FALSE);
}

// The parser reads the reply as ISO-8859-1 and hands out UTF-8: turn code points up to 255 back into the
// bytes they came from. Larger ones can only come from character references and stay UTF-8.
std::string toReceivedBytes(const std::string& utf8)
{
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if ((c == 0xC2 || c == 0xC3) && i + 1 < utf8.size()) {
            out += static_cast<char>(((c & 0x03) << 6) | (static_cast<unsigned char>(utf8[i + 1]) & 0x3F));
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

} // namespace

std::string readStatusText(std::string_view reply)
{
    // Text before the first markup is allowed; the parser refuses it, so it is skipped. Nothing before the
    // first "<" can be markup.
    const auto firstTag = reply.find('<');
    if (firstTag == std::string_view::npos)
        throw StatusReplyError(kNotWellFormed);
    reply.remove_prefix(firstTag);
    // The parser takes one int for the length; a reply that large is no status reply.
    if (reply.size() > static_cast<std::size_t>(INT_MAX))
        throw StatusReplyError(kNotWellFormed);

    // A fixed single-byte encoding overrides whatever the document declares: every byte is one character.
    std::unique_ptr<XML_ParserStruct, ParserDeleter> parser(XML_ParserCreate("ISO-8859-1"));
    if (!parser)
        throw std::bad_alloc();
    State state;
    state.parser = parser.get();
    XML_SetUserData(parser.get(), &state);
    XML_SetElementHandler(parser.get(), onStart, onEnd);
    XML_SetCharacterDataHandler(parser.get(), onText);
    XML_SetEntityDeclHandler(parser.get(), onEntityDecl);
    XML_SetSkippedEntityHandler(parser.get(), onSkippedEntity);
    XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);

    const auto status = XML_Parse(parser.get(), reply.data(), static_cast<int>(reply.size()), XML_TRUE);
    if (state.entityDeclared)
        throw StatusReplyError(kEntityDeclared);
    if (!state.rootDone || (status != XML_STATUS_OK && XML_GetErrorCode(parser.get()) != XML_ERROR_ABORTED))
        throw StatusReplyError(kNotWellFormed);
    if (!state.found)
        throw StatusReplyError(kNoStatus);
    return toReceivedBytes(state.text);
}

StatusCount readStatusReply(std::string_view reply)
{
    StatusCount count;
    count.text = readStatusText(reply);
    count.value = config::toIntegerStrict(count.text);
    return count;
}

} // namespace briefwart::check
