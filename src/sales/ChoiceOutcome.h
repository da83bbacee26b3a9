#pragma once

// What a chooser dialog of the counter or checkout came back with: a choice made,
// the earlier choice removed, or nothing changed (the dialog was just closed).
enum class ChoiceOutcome
{
    Chosen,
    Removed,
    Unchanged,
};
