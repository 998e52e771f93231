#pragma once

#include "params/NBoolParam.h"
#include "params/NDoubleParam.h"
#include "params/NIntParam.h"
#include "params/NSetupAddress.h"

class NListParam;

// The settings of the lens pictures, kept in "Config.xml". The production page loads
// one set from the file and hands a copy of its values to the renderers and the split
// view; the copy is registered nowhere and stays as it is for the program's life.
//
// "ImageWidth" is the number of columns of a published picture and "ImageHeight" its
// number of rows, in every picture. Sizes and ratios outside their limits are not
// valid, so the parameter gives its default: a file with 0 or two billion pixels
// must not make the picture code allocate nothing or everything.
class NConfig {
public:
    static constexpr const char* SETUP_ADDRESS = "Config.xml:/";
    static constexpr int MIN_IMAGE_SIZE = 16;
    static constexpr int MAX_IMAGE_SIZE = 1000;
    static constexpr double MIN_RATIO = 0.5;
    static constexpr double MAX_RATIO = 50.0;
    static constexpr int MIN_DRAWING_SCALE = 1;
    static constexpr int MAX_DRAWING_SCALE = 4;
    // "MachineType": what a renderer draws besides outline and features.
    static constexpr int MACHINE_BLANK = 1;
    static constexpr int MACHINE_BLOCKING = 2;
    // Item ids of the operator preference "ViewType".
    static constexpr int VIEW_DOCTOR = 1;
    static constexpr int VIEW_PATIENT = 2;

    NConfig();
    NConfig(const NConfig&) = delete;
    NConfig& operator=(const NConfig&) = delete;
    virtual ~NConfig();

    // Registers the eight settings at SETUP_ADDRESS, in their order, and reads the file.
    // Settings missing from the file keep their defaults. Once only.
    void RegisterAndLoad();
    // The eight values of other, not its registration nor its view type.
    void CopyValuesFrom(const NConfig& other);

    // The view-type preference, not owned; null leaves the pictures in the doctor's view.
    void SetViewType(NListParam* viewType) { mViewType = viewType; }
    NListParam* GetViewType() const { return mViewType; }
    // True when the view type is set, has items and its current id is VIEW_PATIENT.
    bool IsPatientView() const;

    // The values the pictures use: each within its limits (the default otherwise).
    bool IsTransparent() const;
    int GetImageColumns() const;
    int GetImageRows() const;
    double GetXRatio() const;
    double GetYRatio() const;
    int GetMachineType() const;
    int GetDrawingScale() const;
    bool IsBlockGeometric() const;

    NBoolParam TransparencyEnabled;
    NIntParam ImageWidth;
    NIntParam ImageHeight;
    NDoubleParam XRatio;
    NDoubleParam YRatio;
    NIntParam MachineType;
    NIntParam DrawingScale;
    // The stored name keeps its spelling: existing "Config.xml" files carry it.
    NBoolParam BlockGeoemtric;

private:
    NSetupAddress mAddress{SETUP_ADDRESS};
    bool mRegistered = false;
    NListParam* mViewType = nullptr;
};
