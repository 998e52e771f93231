/*
 * Writes a job as one packet by handing the parser a fixed run of labels, each with the address of
 * the tray member that holds its value. Nothing is formatted here: the pointers lead straight into
 * the tray, right eye first and left eye second. The order of the calls is the order in which the
 * parser receives the labels, and a few calls are skipped depending on the lens values.
 */
#include "dcs/NDcsJobWriter.h"

#include "dcs/NDcsParser.h"
#include "job/NTray.h"

namespace {

// Drops the static type, so the compiler can no longer check that the structure passed fits its
// label.
const void* Object(const void* object)
{
    return object;
}

} // namespace

void NDcsJobWriter::Write(NDcsParser* parser, const NJob::NTray& tray)
{
    const NJob::NFrame& frame = tray.Frame;
    const NJob::NEye& rightEye = frame.RightEye;
    const NJob::NEye& leftEye = frame.LeftEye;
    const NJob::NLens& right = tray.RightLens;
    const NJob::NLens& left = tray.LeftLens;
    // A value that belongs to the whole job has no left side, hence the null second pointer.
    const auto single = [parser](const char* label, const NParam& param) { parser->Parse(label, &param, nullptr); };
    const auto pair = [parser](const char* label, const NParam& rightParam, const NParam& leftParam) {
        parser->Parse(label, &rightParam, &leftParam);
    };

    single("JOB", tray.Number);
    // The two slots carry the status and its text here, not a right and a left value.
    pair("STATUS", tray.Status, tray.StatusText);
    single("DO", tray.DO);
    single("REM", tray.Remarks);
    single("FMFR", frame.Manufacturer);
    single("FRAM", frame.Model);
    single("EYESIZ", frame.EyeSize);
    single("DBL", frame.DBL);
    single("FUPC", frame.UPC);
    single("ETYP", frame.Etyp);
    single("FTYP", frame.Ftyp);
    pair("FCRV", rightEye.Curve, leftEye.Curve);
    pair("GWIDTH", rightEye.Groove.Width, leftEye.Groove.Width);
    pair("GDEPTH", rightEye.Groove.Depth, leftEye.Groove.Depth);
    parser->Parse("_BEVEL", Object(&rightEye.mEdgeStyle), Object(&leftEye.mEdgeStyle));
    parser->Parse("DRILLE", Object(&rightEye.Drill), Object(&leftEye.Drill));
    pair("HBOX", right.EdgeShape.A, left.EdgeShape.A);
    pair("VBOX", right.EdgeShape.B, left.EdgeShape.B);
    pair("CIRC", right.EdgeShape.C, left.EdgeShape.C);
    parser->Parse("TRCFMT", Object(&rightEye.EdgeTrace), Object(&leftEye.EdgeTrace));
    parser->Parse("SHLFFMT", Object(&rightEye.ShelfTrace), Object(&leftEye.ShelfTrace));
    parser->Parse("_SHLFFMT", Object(&rightEye.ShelfTrace), Object(&leftEye.ShelfTrace));
    pair("LTYPE", right.Type, left.Type);
    // LTYP comes in addition to LTYPE, and one empty or invalid side is enough: a valid right with
    // an empty left writes both labels, two valid sides write LTYPE alone.
    if (right.Type.IsEmpty() || !right.Type.IsValid() || left.Type.IsEmpty() || !left.Type.IsValid()) {
        pair("LTYP", right.Type, left.Type);
    }
    pair("CRIB", right.Crib, left.Crib);
    pair("BEVP", right.BevelPosition.Type, left.BevelPosition.Type);
    pair("BEVM", right.BevelPosition.Modifier, left.BevelPosition.Modifier);
    pair("BEVC", right.BevelPosition.Curve, left.BevelPosition.Curve);
    pair("SHLFP", right.ShelfPostion.Type, left.ShelfPostion.Type);
    pair("SHLFM", right.ShelfPostion.Modifier, left.ShelfPostion.Modifier);
    pair("SHLFC", right.ShelfPostion.Curve, left.ShelfPostion.Curve);
    single("POLISH", right.Polish);
    // One flagged eye is enough, and then both widths are written, including that of the eye
    // without the flag.
    if (right.FrontSB.mValue || left.FrontSB.mValue) {
        pair("FPINB", right.FrontSBWidth, left.FrontSBWidth);
    }
    if (right.BackSB.mValue || left.BackSB.mValue) {
        pair("PINB", right.BackSBWidth, left.BackSBWidth);
    }
    pair("BSIZ", right.BoxSize, left.BoxSize);
    pair("CSIZ", right.CircSize, left.CircSize);
    // -1 on both sides leaves the label out; -1 and 3 write both values, the -1 included.
    if (right.LMATTYPE.GetValue() != -1 || left.LMATTYPE.GetValue() != -1) {
        pair("LMATTYPE", right.LMATTYPE, left.LMATTYPE);
    }
    if (right.LMATID.GetValue() != -1 || left.LMATID.GetValue() != -1) {
        pair("LMATID", right.LMATID, left.LMATID);
    }
}
