#pragma once

#include "platform/corsys/TString.h"

#include <memory>

// The controller of a workbook window; without windows it only carries the workbook's name and
// whether it runs unattended.
class WorkbookController
{
public:
    // headless: no window is ever shown for the workbook.
    static std::unique_ptr<WorkbookController> Create(const TString &name, bool headless);

    const TString &GetName() const { return m_name; }
    bool IsHeadless() const { return m_headless; }

private:
    WorkbookController(const TString &name, bool headless) : m_name(name), m_headless(headless) { }

    TString m_name;
    bool m_headless;
};
