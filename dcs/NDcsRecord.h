#pragma once

#include "dcs/NDcsElement.h"
#include "dcs/NDcsFieldValue.h"
#include "dcs/NDcsLabel.h"
#include "utils/NWLanguage.h"

#include <string>
#include <vector>

// One record of a packet or line of a job file: LABEL=value;value. Reading cuts the
// value text at every ";" and again at every ","; writing joins the values with ";".
//
// Two kinds of value travel as they are instead: the encoded traces (labels R, A,
// S, SA, _S, _SA in formats 2 to 4), whose bytes may be anything but the escaped
// control bytes, and the free texts (JOB, DO, REM, FMFR, FRAM, FUPC, STATUS), in which
// an operator may type a comma or a semicolon. A record of such a label keeps the
// value text of the line that made it, as long as no further line has been decoded
// into it, and writes it back unchanged. A trace value counts as encoded when it holds
// a byte that no text-format trace holds; text-format traces are read and written
// like any other record.
class NDcsRecord : public NDcsElement, public NUtils::NWLanguage {
public:
    // A line with "=" is kept as the record line and decoded; a line without one is a
    // bare label with no values and an empty record line.
    explicit NDcsRecord(const std::string& line);
    explicit NDcsRecord(std::string&& line);
    NDcsRecord(const NDcsRecord& other);
    NDcsRecord& operator=(const NDcsRecord&) = delete;
    ~NDcsRecord() override = default;

    // Replaces the label by the part before the first "=" (a line without one keeps
    // the label and is all value text) and appends the values; the record line stays.
    void DecodeLine(const std::string& line);
    // LABEL=values; empty when the label is empty.
    std::string ToString() const;
    // ToString() appended to out, for the packet writers.
    void AppendTo(std::string& out) const;

    // Throws ERR_INVALID_INDEX outside [0, count).
    const NDcsFieldValue* GetValue(int index) const;
    // The index is below the count and that value is neither empty nor "?".
    bool HasValue(int index) const;
    int GetNumValues() const { return static_cast<int>(mValues.size()); }
    const NDcsLabel& GetLabel() const { return mLabel; }
    const std::string& GetRecordLine() const { return mRecordLine; }

    // The value text as it came: for a record that keeps its text, that text (an
    // encoded trace byte for byte); otherwise the values joined by ";".
    std::string GetValueText() const;
    bool KeepsValueText() const { return mKeepsValueText; }
    // ToString() writes the kept text rather than the joined values.
    bool WritesValueText() const { return mWritesValueText; }
    // The value text of a free-text record without the separators a peer may leave
    // at its end ("JOB=123;" means job 123).
    std::string GetFreeText() const;

    // Trace-data labels: their value is one run of encoded bytes.
    static bool IsTraceDataLabel(const std::string& label);
    // Free-text labels: their value is one text that may hold separators.
    static bool IsFreeTextLabel(const std::string& label);
    // A text fit to be one value of a line: control bytes (line ends, framing bytes,
    // the escape byte) become blanks, and so do ";" and "," with separators set.
    static std::string CleanText(const std::string& text, bool separators);

    // The line this record was built from, or the lines the writers appended; what a
    // job file stores for it.
    std::string mRecordLine;

protected:
    // A trimmed value at the end; the record then writes its values joined.
    void AddValue(const std::string& text);
    // The record's one value, kept byte for byte and written back unchanged.
    void SetEncodedValue(std::string bytes);

    NDcsLabel mLabel;
    std::vector<NDcsFieldValue> mValues;

private:
    bool mKeepsValueText = false;
    bool mWritesValueText = false;
    std::string mValueText;
};
