#pragma once

#include "script/ProgramState.h"

#include <deque>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

// A stand-in for the running program that hands the interpreter the events
// a test wrote down, as the keyboard and the mouse would have brought them.
class EventSource : public ProgramState
{
public:
    bool keyDown(const char*) const override { return false; }
    float frameRate() const override { return 60; }
    void takeEvents(std::vector<SketchEvent>& events) override
    {
        events.clear();
        std::swap(events, mWaiting);
    }

    // Events by a short text each, space-separated: "kp:a" and "kr:a" a
    // key's press and release, "mp:1,12,34" and "mr:1,12,34" a button's at
    // a pixel, "w:1.5" the wheel.
    void add(const std::string& events)
    {
        std::istringstream words(events);
        for (std::string word; words >> word;)
            mWaiting.push_back(parse(word));
    }

private:
    SketchEvent parse(const std::string& word)
    {
        SketchEvent event;
        const std::string kind = word.substr(0, word.find(':'));
        std::istringstream rest(word.substr(kind.size() + 1));
        char comma = 0;
        if (kind == "kp" || kind == "kr")
        {
            event.kind = kind == "kp" ? SketchEvent::KeyPressed : SketchEvent::KeyReleased;
            mNames.push_back(rest.str());
            event.key = mNames.back().c_str(); // a deque's elements stay where they are
        }
        else if (kind == "mp" || kind == "mr")
        {
            event.kind = kind == "mp" ? SketchEvent::MousePressed : SketchEvent::MouseReleased;
            rest >> event.button >> comma >> event.x >> comma >> event.y;
        }
        else
        {
            event.kind = SketchEvent::Wheel;
            rest >> event.notches;
        }
        return event;
    }

    std::vector<SketchEvent> mWaiting;
    std::deque<std::string> mNames;
};
