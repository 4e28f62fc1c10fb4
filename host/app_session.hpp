#pragma once

// What a run of the app does beyond its window: one instance per user (a
// second start hands its files to the running window and ends), files named
// on the command line opened on the new-review page, the local review service
// kept available, and a termination signal closing the window like the user would.

#include <memory>
#include <string>
#include <vector>

#include "app_window.hpp"

namespace duskfern {

struct session_options {
    bool single_instance = true;
    bool review_service = true;
};

class app_session {
public:
    /// files: the command line's arguments, each a file to open (relative to
    /// the working directory). Registers the instance; see handed_over().
    app_session(const app_metadata& meta, const std::vector<std::string>& files, session_options options = {});
    ~app_session();
    app_session(const app_session&) = delete;
    app_session& operator=(const app_session&) = delete;

    /// True when a running instance took this start's files; exit then.
    bool handed_over() const { return m_handed_over; }

    /// Wires the window once it exists, its links to the system's browser and the review
    /// service; keeps any on_created hook already set.
    void attach(run_hooks& hooks);

    /// After the window closed: stops the review service this run started.
    void finish();

private:
    struct impl;
    std::unique_ptr<impl> m_impl;
    bool m_handed_over = false;
};

}  // namespace duskfern
