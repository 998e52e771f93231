/*
 * Turns one LABEL=values line into a label and a list of trimmed values, and turns them back into
 * a line. Building a record from a line with "=" runs the decoder, which fills the values and
 * decides whether the original value text is kept beside them. Writing and text reading follow
 * that decision: the kept text if there is one, else the values joined. Whatever changes the
 * values must therefore also refresh or drop the kept text and its two flags, or the record writes
 * stale content.
 */
#include "dcs/NDcsRecord.h"

#include "dcs/NDcsRecord_Language.h"
#include "dcs/NDcsTextTable.h"
#include "utils/NWException.h"

void NDcsRecord_Language::DefineText()
{
    SetText("ERR_INVALID_INDEX", "Index out of range.");
}

namespace {

struct Span {
    size_t begin;
    size_t end;
};

// Only the blank character is trimmed, so tabs and control bytes stay. A span of nothing but
// blanks comes back empty, with begin equal to end.
Span TrimSpan(const std::string& text, size_t begin, size_t end)
{
    while (begin < end && text[begin] == ' ') {
        ++begin;
    }
    while (end > begin && text[end - 1] == ' ') {
        --end;
    }
    return {begin, end};
}

// The first c in [begin, end), or end: a search of the whole rest of the line for
// every piece would make long lines quadratic.
size_t FindIn(const std::string& text, char c, size_t begin, size_t end)
{
    for (size_t i = begin; i < end; ++i) {
        if (text[i] == c) {
            return i;
        }
    }
    return end;
}

} // namespace

NDcsRecord::NDcsRecord(const std::string& line) : NDcsRecord(std::string(line))
{
}

NDcsRecord::NDcsRecord(std::string&& line) : NWLanguage(NDcsTextTable<NDcsRecord_Language>())
{
    if (line.find('=') == std::string::npos) {
        mLabel.Set(line);
        return;
    }
    // The line is moved before it is decoded, so the decoder must read the member: the parameter
    // no longer holds the text.
    mRecordLine = std::move(line);
    DecodeLine(mRecordLine);
}

NDcsRecord::NDcsRecord(const NDcsRecord& other)
    : NDcsElement(other), NWLanguage(other), mRecordLine(other.mRecordLine), mLabel(other.mLabel),
      mValues(other.mValues), mKeepsValueText(other.mKeepsValueText), mWritesValueText(other.mWritesValueText),
      mValueText(other.mValueText)
{
}

bool NDcsRecord::IsTraceDataLabel(const std::string& label)
{
    // Asked for every line of every packet: compared without building texts.
    switch (label.size()) {
    case 1: return label[0] == 'R' || label[0] == 'A' || label[0] == 'S';
    case 2: return label == "SA" || label == "_S";
    case 3: return label == "_SA";
    default: return false;
    }
}

bool NDcsRecord::IsFreeTextLabel(const std::string& label)
{
    switch (label.size()) {
    case 2: return label == "DO";
    case 3: return label == "JOB" || label == "REM";
    case 4: return label == "FMFR" || label == "FRAM" || label == "FUPC";
    case 6: return label == "STATUS";
    default: return false;
    }
}

std::string NDcsRecord::CleanText(const std::string& text, bool separators)
{
    std::string clean = text;
    for (char& c : clean) {
        // Where char is signed, bytes from 0x80 up are negative and would pass the test below
        // 0x20; the cast keeps them from being blanked.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || (separators && (c == ';' || c == ','))) {
            c = ' ';
        }
    }
    return clean;
}

void NDcsRecord::DecodeLine(const std::string& line)
{
    const Span whole = TrimSpan(line, 0, line.size());
    // The first "=" ends the label and later ones belong to the value: "A=B=C" gives label A and
    // value "B=C".
    const size_t equals = FindIn(line, '=', whole.begin, whole.end);
    const bool hasEquals = equals < whole.end;
    size_t valueBegin = whole.begin;
    if (hasEquals) {
        mLabel.Set(line.data() + whole.begin, equals - whole.begin);
        valueBegin = equals + 1;
    }
    const Span value = TrimSpan(line, valueBegin, whole.end);

    // Several ";" at the end give one final empty value, like a single one.
    size_t end = value.end;
    // "1;2;;;" shrinks to "1;2;" and yields "1", "2" and an empty value. Runs of "," are not
    // shortened.
    while (end > value.begin + 1 && line[end - 1] == ';' && line[end - 2] == ';') {
        --end;
    }
    // One pass counts the values and tells a text-format trace from an encoded one.
    size_t separators = 0;
    bool traceText = true;
    // The scan covers the untrimmed value, since blanks at the ends matter to a trace, but counts
    // separators only inside the part that will be cut.
    for (size_t i = hasEquals ? equals + 1 : value.begin; i < line.size(); ++i) {
        const char c = line[i];
        const bool separator = c == ';' || c == ',';
        separators += separator && i >= value.begin && i < end ? 1 : 0;
        traceText = traceText && (separator || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '?' || c == ' ');
    }

    // Taken before any value is appended: a further line finds values already there and so drops
    // the kept text.
    const bool firstLine = mValues.empty() && hasEquals;
    mKeepsValueText = false;
    mWritesValueText = false;
    if (firstLine && !traceText && IsTraceDataLabel(mLabel.Get())) {
        // Blanks at either end of an encoded trace are data.
        mValueText = line.substr(equals + 1);
        mKeepsValueText = true;
        mWritesValueText = true;
    } else if (firstLine && IsFreeTextLabel(mLabel.Get())) {
        mValueText = line.substr(value.begin, value.end - value.begin);
        mKeepsValueText = true;
        mWritesValueText = true;
    } else {
        mValueText.clear();
    }

    // Cutting at ";" and then each piece at "," keeping every piece is cutting at
    // both.
    mValues.reserve(mValues.size() + separators + 1);
    size_t pieceBegin = value.begin;
    // The pass at i == end emits the last piece without reading line[end]. It also gives "A=" one
    // empty value, and it runs for kept texts too: "REM=a,b" has two values although its text
    // stays "a,b".
    for (size_t i = value.begin; i <= end; ++i) {
        if (i < end && line[i] != ';' && line[i] != ',') {
            continue;
        }
        const Span piece = TrimSpan(line, pieceBegin, i);
        mValues.emplace_back(line.data() + piece.begin, piece.end - piece.begin);
        pieceBegin = i + 1;
    }
}

void NDcsRecord::AppendTo(std::string& out) const
{
    if (mLabel.Get().empty()) {
        return;
    }
    out += mLabel.Get();
    out += '=';
    if (mWritesValueText) {
        out += mValueText;
        return;
    }
    for (size_t i = 0; i < mValues.size(); ++i) {
        if (i > 0) {
            out += ';';
        }
        out += mValues[i].Get();
    }
}

std::string NDcsRecord::ToString() const
{
    std::string text;
    AppendTo(text);
    return text;
}

std::string NDcsRecord::GetValueText() const
{
    if (mKeepsValueText) {
        return mValueText;
    }
    std::string text;
    for (size_t i = 0; i < mValues.size(); ++i) {
        if (i > 0) {
            text += ';';
        }
        text += mValues[i].Get();
    }
    return text;
}

std::string NDcsRecord::GetFreeText() const
{
    std::string text = GetValueText();
    const size_t last = text.find_last_not_of("; ");
    // With nothing but separators and blanks, last is npos and the whole text goes. "123; ;"
    // becomes "123".
    text.erase(last == std::string::npos ? 0 : last + 1);
    return Trim(text);
}

const NDcsFieldValue* NDcsRecord::GetValue(int index) const
{
    if (index < 0 || index >= static_cast<int>(mValues.size())) {
        throw NUtils::NWException(this, "ERR_INVALID_INDEX");
    }
    // The pointer leads into the vector, so adding a value or decoding another line may invalidate
    // it.
    return &mValues[static_cast<size_t>(index)];
}

bool NDcsRecord::HasValue(int index) const
{
    return index >= 0 && index < static_cast<int>(mValues.size()) && mValues[static_cast<size_t>(index)].IsPresent();
}

void NDcsRecord::AddValue(const std::string& text)
{
    mValues.emplace_back(text);
    mKeepsValueText = false;
    mWritesValueText = false;
    mValueText.clear();
}

void NDcsRecord::SetEncodedValue(std::string bytes)
{
    mValues.clear();
    // The value is built from the bytes before they are moved into the kept text; the other order
    // would leave it without them.
    mValues.push_back(NDcsFieldValue::Raw(bytes));
    mValueText = std::move(bytes);
    mKeepsValueText = true;
    mWritesValueText = true;
}
