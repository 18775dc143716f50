#include "check/PublicSuffix.h"

#include "config/AsciiText.h"

#include <fstream>
#include <vector>

namespace briefwart::check {

namespace {

// Used where the system has no list (Windows, or a Linux without the package publicsuffix): the
// second-level registries of the common country domains and the shared hosting domains that hand out
// names to anyone. Every top-level domain needs no line of its own: the default rule makes each single
// label a public suffix.
constexpr std::string_view kBuiltInList = R"(
ac.uk co.uk gov.uk ltd.uk me.uk net.uk nhs.uk org.uk plc.uk police.uk sch.uk
asn.au com.au edu.au gov.au id.au net.au org.au
ac.nz co.nz geek.nz gen.nz govt.nz kiwi.nz maori.nz net.nz org.nz school.nz
ac.jp ad.jp co.jp ed.jp go.jp gr.jp lg.jp ne.jp or.jp
ac.kr co.kr go.kr ne.kr or.kr pe.kr re.kr
ac.cn com.cn edu.cn gov.cn net.cn org.cn
com.hk edu.hk gov.hk idv.hk net.hk org.hk
com.tw edu.tw gov.tw idv.tw net.tw org.tw
com.sg edu.sg gov.sg net.sg org.sg
com.my edu.my gov.my net.my org.my
ac.in co.in edu.in firm.in gen.in gov.in ind.in net.in org.in res.in
ac.id co.id go.id my.id net.id or.id web.id
com.ph edu.ph gov.ph net.ph org.ph
ac.th co.th go.th in.th net.th or.th
com.vn edu.vn gov.vn net.vn org.vn
com.pk edu.pk gov.pk net.pk org.pk
ac.il co.il gov.il net.il org.il
av.tr bel.tr biz.tr com.tr edu.tr gen.tr gov.tr info.tr net.tr org.tr
com.sa edu.sa gov.sa net.sa org.sa
ac.ae co.ae gov.ae net.ae org.ae
com.eg edu.eg gov.eg net.eg org.eg
ac.za co.za gov.za net.za org.za web.za
co.ke go.ke or.ke ne.ke
com.ng edu.ng gov.ng net.ng org.ng
com.br edu.br gov.br net.br org.br art.br blog.br
com.ar edu.ar gob.ar net.ar org.ar
com.mx edu.mx gob.mx net.mx org.mx
com.co edu.co gov.co net.co org.co
com.pe edu.pe gob.pe net.pe org.pe
co.ve com.ve gob.ve net.ve org.ve
com.ua in.ua net.ua org.ua
com.pl net.pl org.pl info.pl biz.pl
com.ru msk.ru spb.ru
co.at or.at
com.es nom.es org.es
com.pt org.pt
com.gr edu.gr gov.gr net.gr org.gr
com.cy
co.hu
co.it
com.de
ac.be
*.ck !www.ck
*.bd *.er *.fk *.jm *.kh *.mm *.np *.pg
de.com eu.com gb.net uk.com us.com eu.org
github.io gitlab.io blogspot.com appspot.com herokuapp.com firebaseapp.com web.app pages.dev netlify.app
vercel.app azurewebsites.net cloudfront.net dyndns.org duckdns.org
)";

// Calls take with each piece of the text between the separators, empty ones too.
template <typename Take> void forEachPiece(std::string_view text, std::string_view separators, Take take)
{
    std::size_t pos = 0;
    while (pos < text.size()) {
        auto end = text.find_first_of(separators, pos);
        if (end == std::string_view::npos)
            end = text.size();
        take(text.substr(pos, end - pos));
        pos = end + 1;
    }
}

// The labels of a domain, left to right, as views into it.
std::vector<std::string_view> labelsOf(std::string_view domain)
{
    std::vector<std::string_view> labels;
    std::size_t start = 0;
    for (;;) {
        const auto dot = domain.find('.', start);
        labels.push_back(domain.substr(start, dot == std::string_view::npos ? dot : dot - start));
        if (dot == std::string_view::npos)
            return labels;
        start = dot + 1;
    }
}

// The domain from its label at index i on.
std::string_view fromLabel(std::string_view domain, const std::vector<std::string_view>& labels,
                           std::size_t i)
{
    return domain.substr(static_cast<std::size_t>(labels[i].data() - domain.data()));
}

} // namespace

void PublicSuffixList::addRule(std::string_view text)
{
    std::string rule = config::lowerAscii(text);
    if (rule.empty() || rule.starts_with("//"))
        return;
    if (rule.front() == '!')
        m_exceptions.insert(rule.substr(1));
    else if (rule.starts_with("*."))
        m_wildcards.insert(rule.substr(2));
    else
        m_rules.insert(std::move(rule));
}

PublicSuffixList PublicSuffixList::fromText(std::string_view text)
{
    PublicSuffixList list;
    forEachPiece(text, "\r\n", [&list](std::string_view line) {
        line = config::trimBlanks(line);
        list.addRule(line.substr(0, line.find_first_of(" \t")));
    });
    return list;
}

const PublicSuffixList& PublicSuffixList::builtIn()
{
    // The built-in list holds several rules a line.
    static const PublicSuffixList list = [] {
        PublicSuffixList read;
        forEachPiece(kBuiltInList, " \n", [&read](std::string_view rule) { read.addRule(rule); });
        return read;
    }();
    return list;
}

std::optional<PublicSuffixList> PublicSuffixList::fromFile(const std::string& path, std::size_t maxBytes)
{
    std::ifstream file(path, std::ios::binary);
    if (!file)
        return std::nullopt;
    std::string text(maxBytes + 1, '\0');
    file.read(text.data(), static_cast<std::streamsize>(text.size()));
    const auto got = static_cast<std::size_t>(file.gcount());
    // A list cut at the bound would lack the rules after the cut: none of it is used.
    if (got > maxBytes || file.bad())
        return std::nullopt;
    text.resize(got);
    PublicSuffixList list = fromText(text);
    if (list.ruleCount() == 0)
        return std::nullopt;
    return list;
}

const PublicSuffixList& PublicSuffixList::system()
{
    // Read once: the list changes with a package update, and a running program may keep what it read.
    static const PublicSuffixList list = [] {
#ifndef _WIN32
        if (auto read = fromFile(SystemListPath))
            return std::move(*read);
#endif
        return builtIn();
    }();
    return list;
}

std::size_t PublicSuffixList::suffixLabels(std::string_view domain) const
{
    const std::vector<std::string_view> labels = labelsOf(domain);
    const std::size_t n = labels.size();
    // An exception rule wins over every other: its public suffix is the rule without its first label.
    for (std::size_t i = 0; i < n; ++i)
        if (m_exceptions.contains(std::string(fromLabel(domain, labels, i))))
            return n - i - 1;
    // Otherwise the rule with the most labels; a wildcard rule stands for one label more than it names.
    for (std::size_t i = 0; i < n; ++i) {
        if (m_rules.contains(std::string(fromLabel(domain, labels, i))))
            return n - i;
        if (i + 1 < n && m_wildcards.contains(std::string(fromLabel(domain, labels, i + 1))))
            return n - i;
    }
    return 1;
}

bool PublicSuffixList::isPublicSuffix(std::string_view domain) const
{
    if (domain.empty())
        return false;
    return suffixLabels(domain) >= labelsOf(domain).size();
}

std::string PublicSuffixList::registrableDomain(std::string_view domain) const
{
    if (domain.empty())
        return {};
    const std::vector<std::string_view> labels = labelsOf(domain);
    const std::size_t keep = suffixLabels(domain) + 1;
    if (keep >= labels.size())
        return std::string(domain);
    return std::string(fromLabel(domain, labels, labels.size() - keep));
}

} // namespace briefwart::check
