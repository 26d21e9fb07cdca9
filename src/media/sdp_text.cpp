/*
 * Splits SDP text into lines, finds its sections by index range, and reads or rewrites them; the
 * public functions keep no state between calls. Text goes through splitLines(), sections() marks
 * where each m= line starts a block, and the rewriting functions end in joinLines(), so line
 * endings come out uniform. Lookups prefer the first audio section and fall back to the session
 * level. offerProblem() screens an incoming offer using the fingerprint and codec readers, while
 * completeLocal() merges candidates into a local description and derives its addresses from the
 * best of them.
 */
#include "sdp_text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <sstream>

namespace zadi::media::sdp {

namespace {

std::string upper(std::string_view text) {
    std::string out(text);
    // The unsigned char parameter matters: toupper() is undefined for negative values other than
    // EOF, which a byte above 127 would be where char is signed.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return out;
}

std::string lower(std::string_view text) {
    std::string out(text);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// Splits at runs of whitespace, so no field is ever empty and a blank text gives an empty vector.
// Callers that rejoin the fields with one space therefore also collapse repeated spaces.
std::vector<std::string> words(std::string_view text) {
    std::vector<std::string> out;
    std::istringstream in{std::string(text)};
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

// Accepts a decimal integer only when it fills the whole text: "96" gives 96, while "", " 96",
// "+96", "96x" and values too big for long long give nullopt. A minus sign does parse, so callers
// that need a range check it themselves.
std::optional<long long> number(std::string_view text) {
    long long value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// substr() shortens the length to what is there, so a text shorter than the prefix simply compares
// unequal.
bool startsWith(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Index range [begin, end) of the lines of one section; section 0 is the session level.
struct Section {
    std::size_t begin;
    std::size_t end;
};

// Opens with one section over all lines; each m= line then closes the current section and opens
// the next. With five lines and m= at indexes 2 and 4 the result is {0,2}, {2,4}, {4,5}. There is
// always at least one entry, so callers may use front() or parts[0] even for empty input.
std::vector<Section> sections(const std::vector<std::string>& lines) {
    std::vector<Section> out{{0, lines.size()}};
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (startsWith(lines[i], "m=")) {
            out.back().end = i;
            out.push_back({i, lines.size()});
        }
    }
    return out;
}

std::optional<Section> audioSection(const std::vector<std::string>& lines) {
    // The begin < end test guards the index into lines, since the session section is {0,0} when
    // there are no lines. The space in the prefix keeps longer media names that begin with "audio"
    // from matching.
    for (const Section& s : sections(lines))
        if (s.begin < s.end && startsWith(lines[s.begin], "m=audio "))
            return s;
    return std::nullopt;
}

// The value of the first "a=<name>:" attribute in a section.
std::optional<std::string> attribute(const std::vector<std::string>& lines, Section section,
                                     std::string_view name) {
    // The colon is part of the prefix, so asking for "ice" does not match "a=ice-ufrag:..." and a
    // flag attribute without a value is not found.
    const std::string prefix = "a=" + std::string(name) + ":";
    for (std::size_t i = section.begin; i < section.end; ++i)
        if (startsWith(lines[i], prefix))
            return lines[i].substr(prefix.size());
    return std::nullopt;
}

// Every value of "a=<name>:" attributes in a section, in order.
std::vector<std::string> attributes(const std::vector<std::string>& lines, Section section,
                                    std::string_view name) {
    const std::string prefix = "a=" + std::string(name) + ":";
    std::vector<std::string> out;
    for (std::size_t i = section.begin; i < section.end; ++i)
        if (startsWith(lines[i], prefix))
            out.push_back(lines[i].substr(prefix.size()));
    return out;
}

std::optional<std::string> audioOrSessionAttribute(const std::vector<std::string>& lines,
                                                   std::string_view name) {
    // A value inside the audio section overrides the session-level one; attributes of other media
    // sections are not consulted.
    if (auto audio = audioSection(lines))
        if (auto value = attribute(lines, *audio, name))
            return value;
    return attribute(lines, sections(lines).front(), name);
}

std::optional<MediaDirection> directionOfLine(std::string_view line) {
    if (line == "a=sendrecv")
        return MediaDirection::SendRecv;
    if (line == "a=sendonly")
        return MediaDirection::SendOnly;
    if (line == "a=recvonly")
        return MediaDirection::RecvOnly;
    if (line == "a=inactive")
        return MediaDirection::Inactive;
    return std::nullopt;
}

// Length in bytes of the digests the engine can check a certificate with; 0 for any other hash.
std::size_t digestBytes(std::string_view algorithm) {
    if (algorithm == "sha-1")
        return 20;
    if (algorithm == "sha-256")
        return 32;
    if (algorithm == "sha-384")
        return 48;
    if (algorithm == "sha-512")
        return 64;
    return 0;
}

// "<hash> <hex pairs joined by ':'>" with a known hash and a value of that hash's length.
std::optional<Fingerprint> usableFingerprint(std::string_view value) {
    const auto fields = words(value);
    if (fields.size() != 2)
        return std::nullopt;
    // Case is normalised before the checks, so digestBytes() can compare with lower-case names and
    // callers get one spelling of equal fingerprints.
    Fingerprint out{lower(fields[0]), upper(fields[1])};
    const std::size_t bytes = digestBytes(out.algorithm);
    // Each byte takes two hex digits and all but the last a colon, hence bytes * 3 - 1: sha-256
    // needs 32 * 3 - 1 = 95 characters.
    if (bytes == 0 || out.value.size() != bytes * 3 - 1)
        return std::nullopt;
    for (std::size_t i = 0; i < out.value.size(); ++i) {
        const auto c = static_cast<unsigned char>(out.value[i]);
        // In "AB:CD:EF" the colons sit at indexes 2, 5 and so on, where i % 3 is 2; every other
        // position must be a hex digit.
        if (i % 3 == 2 ? c != ':' : !std::isxdigit(c))
            return std::nullopt;
    }
    return out;
}

// Number of media sections, counted without splitting the text and no further than `limit` + 1.
std::size_t mediaSectionCount(std::string_view sdp, std::size_t limit) {
    // An m= line at the very start has no newline before it, so the search below would miss it.
    std::size_t count = startsWith(sdp, "m=") ? 1 : 0;
    // Stops once the count passes the limit: with a limit of 4 it ends at 5, enough for the
    // caller's "more than" test however many sections follow.
    for (auto at = sdp.find("\nm="); at != std::string_view::npos && count <= limit;
         at = sdp.find("\nm=", at + 1))
        ++count;
    return count;
}

void bumpOrigin(std::vector<std::string>& lines) {
    for (std::string& line : lines) {
        if (!startsWith(line, "o="))
            continue;
        auto fields = words(line.substr(2));
        if (fields.size() < 6)
            return;
        auto version = number(fields[2]);
        // A version that does not parse as a number is replaced by 1.
        fields[2] = std::to_string(version ? *version + 1 : 1);
        line = "o=";
        for (std::size_t i = 0; i < fields.size(); ++i)
            line += (i ? " " : "") + fields[i];
        return;
    }
}

// Rank of a candidate as the default address: reachable kinds first, loopback and IPv6 last.
int defaultRank(const Candidate& c) {
    // 100 means unfit as a default; completeLocal() skips such candidates rather than ranking them
    // last.
    if (c.component != 1 || c.transport != "UDP")
        return 100;
    if (c.type == "relay")
        return 0;
    if (c.type == "srflx")
        return 1;
    const bool v6 = c.address.find(':') != std::string::npos;
    const bool loopback = startsWith(c.address, "127.") || c.address == "::1";
    return 2 + (loopback ? 2 : 0) + (v6 ? 1 : 0);
}

std::string addressLine(std::string_view prefix, std::string_view address) {
    // A colon occurs in IPv6 literals but not in IPv4 ones, so it decides the address type for
    // both c= and o= lines.
    const bool v6 = address.find(':') != std::string_view::npos;
    return std::string(prefix) + (v6 ? "IN IP6 " : "IN IP4 ") + std::string(address);
}

} // namespace

std::vector<std::string> splitLines(std::string_view sdp) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < sdp.size()) {
        std::size_t end = sdp.find('\n', start);
        if (end == std::string_view::npos)
            end = sdp.size();
        std::string_view line = sdp.substr(start, end - start);
        // Takes CRLF as well as bare LF endings. Without this the exact comparisons in
        // directionOfLine() would fail on a trailing CR.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // Blank lines are dropped, so they never reach the section ranges or the rewritten text.
        if (!line.empty())
            out.emplace_back(line);
        // For a last line without a newline, end is the text size, so start passes it and the loop
        // ends.
        start = end + 1;
    }
    return out;
}

std::string joinLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& line : lines)
        out += line + "\r\n";
    return out;
}

std::optional<Candidate> parseCandidate(std::string_view attribute) {
    if (startsWith(attribute, "a="))
        attribute.remove_prefix(2);
    if (!startsWith(attribute, "candidate:"))
        return std::nullopt;
    auto fields = words(attribute.substr(10));
    if (fields.size() < 8 || fields[6] != "typ")
        return std::nullopt;
    auto component = number(fields[1]);
    auto port = number(fields[5]);
    if (!component || !port || *port < 0 || *port > 65535)
        return std::nullopt;
    return Candidate{std::string(attribute),  static_cast<int>(*component),
                     upper(fields[2]),        fields[4],
                     static_cast<int>(*port), fields[7]};
}

std::vector<Codec> audioCodecs(std::string_view sdp) {
    const auto lines = splitLines(sdp);
    auto audio = audioSection(lines);
    if (!audio)
        return {};
    // In "audio 9 UDP/TLS/RTP/SAVPF 111 0" the first three fields are media, port and protocol, so
    // the payload types start at index 3.
    auto fields = words(lines[audio->begin].substr(2));
    std::vector<Codec> out;
    for (std::size_t i = 3; i < fields.size(); ++i) {
        auto pt = number(fields[i]);
        // RTP payload types have seven bits; a format that is not a number from 0 to 127 is
        // skipped without rejecting the others.
        if (!pt || *pt < 0 || *pt > 127)
            continue;
        Codec codec{static_cast<int>(*pt), "", 0, 1};
        // The trailing space stops payload type 11 from matching the line for 111. The loop has no
        // early exit, so with duplicate rtpmap lines the last one sets the name.
        const std::string prefix = "a=rtpmap:" + fields[i] + " ";
        for (std::size_t l = audio->begin; l < audio->end; ++l) {
            if (!startsWith(lines[l], prefix))
                continue;
            const std::string encoding = lines[l].substr(prefix.size());
            // "opus/48000/2" gives name OPUS, clock rate 48000 and 2 channels. Without a second
            // slash channels stay 1; an unreadable clock rate becomes 0 and an unreadable channel
            // count 1.
            const auto slash = encoding.find('/');
            codec.name = upper(encoding.substr(0, slash));
            if (slash != std::string::npos) {
                const auto rest = std::string_view(encoding).substr(slash + 1);
                const auto slash2 = rest.find('/');
                codec.clockRate = static_cast<int>(number(rest.substr(0, slash2)).value_or(0));
                if (slash2 != std::string_view::npos)
                    codec.channels = static_cast<int>(number(rest.substr(slash2 + 1)).value_or(1));
            }
        }
        // Payload types 0 and 8 are assigned statically in the RTP audio profile, so an offer may
        // list them without an rtpmap line. Other formats without a name are left out of the
        // result.
        if (codec.name.empty() && codec.payloadType == 0)
            codec = {0, "PCMU", 8000, 1};
        if (codec.name.empty() && codec.payloadType == 8)
            codec = {8, "PCMA", 8000, 1};
        if (!codec.name.empty())
            out.push_back(codec);
    }
    return out;
}

std::string offerProblem(std::string_view offer) {
    // The size and section limits come first because they scan the text without copying it; the
    // steps after them split it into lines, more than once.
    if (offer.size() > kMaxOfferBytes)
        return "offer larger than " + std::to_string(kMaxOfferBytes) + " bytes";
    if (mediaSectionCount(offer, kMaxMediaSections) > kMaxMediaSections)
        return "more than " + std::to_string(kMaxMediaSections) + " media sections";
    bool audio = false;
    // Port 0 marks a media section as refused or switched off, so it does not count as audio on
    // offer.
    for (const auto& line : splitLines(offer))
        audio = audio || (line.starts_with("m=audio ") && !line.starts_with("m=audio 0 "));
    if (!audio)
        return "no audio section";
    if (!fingerprint(offer))
        return "no usable DTLS fingerprint";
    for (const auto& codec : audioCodecs(offer))
        if (codec.name == "OPUS" || codec.name == "PCMU" || codec.name == "PCMA")
            return {};
    return "no audio codec in common";
}

std::optional<Fingerprint> fingerprint(std::string_view sdp) {
    const auto lines = splitLines(sdp);
    std::vector<Section> places;
    if (auto audio = audioSection(lines))
        places.push_back(*audio);
    // The session level is searched last, so it serves only when the audio section has no usable
    // fingerprint. An unusable value, say with an unknown hash, does not end the search; the next
    // one is tried.
    places.push_back(sections(lines).front());
    for (const Section& place : places)
        for (const std::string& value : attributes(lines, place, "fingerprint"))
            if (auto usable = usableFingerprint(value))
                return usable;
    return std::nullopt;
}

MediaDirection direction(std::string_view sdp) {
    const auto lines = splitLines(sdp);
    auto find = [&](Section s) -> std::optional<MediaDirection> {
        for (std::size_t i = s.begin; i < s.end; ++i)
            if (auto d = directionOfLine(lines[i]))
                return d;
        return std::nullopt;
    };
    if (auto audio = audioSection(lines))
        if (auto d = find(*audio))
            return *d;
    // SDP defines sendrecv as the direction when no attribute states one.
    return find(sections(lines).front()).value_or(MediaDirection::SendRecv);
}

std::string_view directionName(MediaDirection direction) {
    switch (direction) {
    case MediaDirection::SendRecv:
        return "sendrecv";
    case MediaDirection::SendOnly:
        return "sendonly";
    case MediaDirection::RecvOnly:
        return "recvonly";
    case MediaDirection::Inactive:
        return "inactive";
    }
    return "sendrecv";
}

MediaDirection mirrored(MediaDirection direction) {
    if (direction == MediaDirection::SendOnly)
        return MediaDirection::RecvOnly;
    if (direction == MediaDirection::RecvOnly)
        return MediaDirection::SendOnly;
    // SendRecv and Inactive are symmetric, so they are their own mirror.
    return direction;
}

std::string iceUfrag(std::string_view sdp) {
    return audioOrSessionAttribute(splitLines(sdp), "ice-ufrag").value_or("");
}

std::string withDirection(std::string_view sdp, MediaDirection direction) {
    const auto lines = splitLines(sdp);
    const std::string wanted = "a=" + std::string(directionName(direction));
    std::vector<std::string> out;
    for (const Section& s : sections(lines)) {
        bool written = false;
        for (std::size_t i = s.begin; i < s.end; ++i) {
            // The first direction line of a media section is replaced where it stands and further
            // ones are dropped. In the session section, which begins at index 0, all of them are
            // dropped, so none competes with the per-section value.
            if (!directionOfLine(lines[i])) {
                out.push_back(lines[i]);
            } else if (s.begin != 0 && !written) {
                out.push_back(wanted);
                written = true;
            }
        }
        // A section that had no direction line gets one at its end.
        if (s.begin != 0 && !written)
            out.push_back(wanted);
    }
    bumpOrigin(out);
    return joinLines(out);
}

std::string withNextVersion(std::string_view sdp) {
    auto lines = splitLines(sdp);
    bumpOrigin(lines);
    return joinLines(lines);
}

// Works on all levels at once, session and media alike. An attribute that is not present is not
// added.
std::string withAttributeValue(std::string_view sdp, std::string_view name,
                               std::string_view value) {
    auto lines = splitLines(sdp);
    const std::string prefix = "a=" + std::string(name) + ":";
    for (std::string& line : lines)
        if (startsWith(line, prefix))
            line = prefix + std::string(value);
    return joinLines(lines);
}

std::string withTelephoneEvent(std::string_view sdp, int pt, int clockRate) {
    auto lines = splitLines(sdp);
    auto audio = audioSection(lines);
    if (!audio)
        return std::string(sdp);
    auto fields = words(lines[audio->begin].substr(2));
    const std::string ptText = std::to_string(pt);
    // The search covers only the format list, so a port equal to pt is no match. The min() keeps
    // the start iterator within range when the m= line has fewer than three fields.
    if (std::find(fields.begin() + std::min<std::size_t>(3, fields.size()), fields.end(), ptText) !=
        fields.end())
        return std::string(sdp);
    lines[audio->begin] += " " + ptText;
    // After the last rtpmap/fmtp of the section, or straight after the m= line.
    std::size_t at = audio->begin + 1;
    // Both new lines go in below the m= line, so audio->begin stays valid. For pt 101 at 48000
    // they read "a=rtpmap:101 telephone-event/48000" and "a=fmtp:101 0-15".
    for (std::size_t i = audio->begin + 1; i < audio->end; ++i)
        if (startsWith(lines[i], "a=rtpmap:") || startsWith(lines[i], "a=fmtp:"))
            at = i + 1;
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at),
                 {"a=rtpmap:" + ptText + " telephone-event/" + std::to_string(clockRate),
                  "a=fmtp:" + ptText + " 0-15"});
    return joinLines(lines);
}

std::string completeLocal(std::string_view sdp,
                          const std::vector<std::vector<std::string>>& candidates,
                          std::string_view sessionId, std::uint64_t version) {
    // Media sections are built first and the session lines written last, because the o= and
    // session c= lines need an address that is known only once the candidates have been ranked.
    const auto lines = splitLines(sdp);
    const auto parts = sections(lines);
    std::vector<std::string> out;
    std::optional<Candidate> sessionDefault;
    std::vector<std::string> sessionLines(
        lines.begin() + static_cast<std::ptrdiff_t>(parts[0].begin),
        lines.begin() + static_cast<std::ptrdiff_t>(parts[0].end));
    std::vector<std::string> media;
    for (std::size_t m = 1; m < parts.size(); ++m) {
        const Section s = parts[m];
        std::vector<std::string> section(lines.begin() + static_cast<std::ptrdiff_t>(s.begin),
                                         lines.begin() + static_cast<std::ptrdiff_t>(s.end));
        // Entries are held without "a=", the form in which `candidates` must supply them too.
        // Duplicates are found by comparing the exact text, so one candidate spelled in two ways
        // stays twice.
        std::vector<std::string> present;
        for (const std::string& line : section)
            if (startsWith(line, "a=candidate:"))
                present.push_back(line.substr(2));
        // parts[0] is the session level, so media section m uses candidates[m - 1]; the list may
        // be shorter than the number of sections.
        if (m - 1 < candidates.size())
            for (const std::string& c : candidates[m - 1])
                if (std::find(present.begin(), present.end(), c) == present.end())
                    present.push_back(c);
        // Strictly lower rank wins, so among equals the first listed stays. Unparsable candidates
        // cannot become the default, yet they are still written out.
        std::optional<Candidate> best;
        for (const std::string& c : present)
            if (auto parsed = parseCandidate(c))
                if (defaultRank(*parsed) < 100 &&
                    (!best || defaultRank(*parsed) < defaultRank(*best)))
                    best = parsed;
        // The session address comes from the first media section that has a fit candidate, not
        // from the best of all sections.
        if (!sessionDefault)
            sessionDefault = best;
        for (const std::string& line : section) {
            // Candidate lines are taken out here and written back from `present` below, so each
            // appears once, followed by a single end-of-candidates.
            if (startsWith(line, "a=candidate:") || line == "a=end-of-candidates" ||
                line == "a=ice-options:trickle")
                continue;
            // Without a default candidate the m= and c= lines pass through unchanged.
            if (startsWith(line, "m=") && best) {
                auto fields = words(line.substr(2));
                fields[1] = std::to_string(best->port);
                std::string rewritten = "m=";
                for (std::size_t i = 0; i < fields.size(); ++i)
                    rewritten += (i ? " " : "") + fields[i];
                media.push_back(rewritten);
            } else if (startsWith(line, "c=") && best) {
                media.push_back(addressLine("c=", best->address));
            } else {
                media.push_back(line);
            }
        }
        for (const std::string& c : present)
            media.push_back("a=" + c);
        if (!present.empty())
            media.push_back("a=end-of-candidates");
    }
    const std::string address = sessionDefault ? sessionDefault->address : "0.0.0.0";
    for (const std::string& line : sessionLines) {
        if (line == "a=ice-options:trickle")
            continue;
        if (startsWith(line, "o="))
            out.push_back(addressLine(
                "o=- " + std::string(sessionId) + " " + std::to_string(version) + " ", address));
        else if (startsWith(line, "c="))
            out.push_back(addressLine("c=", address));
        else
            out.push_back(line);
    }
    out.insert(out.end(), media.begin(), media.end());
    return joinLines(out);
}

} // namespace zadi::media::sdp
