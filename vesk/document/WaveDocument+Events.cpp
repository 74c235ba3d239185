// Turning document events into handler calls on the main thread.
#include "vesk/document/WaveDocument.h"

#include "platform/dispatch/Dispatch.h"
#include "vesk/foundation/Log.h"

namespace vesk {

namespace {

using Handler = IWaveDocumentEventHandler;

// A function object that calls `method` on the handler, if both it and the document still live.
template <typename... Args>
WaveDocument::EventFunction<Args...> deliverTo(void (Handler::*method)(std::weak_ptr<WaveDocument>,
                                                                       Args...)) {
    // Captures nothing but the member pointer, so the function holds no handler or document of its
    // own; both come in with each call.
    return [method](WaveDocument::HandlerRef handlerRef, WaveDocument::DocumentRef document, Args... args) {
        // Locked, not just tested: the strong reference keeps the handler alive until the call
        // below returns, even if its owner lets go of it meanwhile.
        auto handler = handlerRef.lock();
        // The document is tested but not locked. The handler gets the weak reference and has to
        // lock it before using the document.
        if (!handler || document.expired()) return;
        ((*handler).*method)(std::move(document), std::move(args)...);
    };
}

} // namespace

// Fills one table per payload type; the `dispatchEvent` overloads find their function there with
// `at()`, which throws `std::out_of_range` for an event that has no entry. So this must run before
// an event is raised with a live handler installed, and a new enum value that is raised needs its
// line here. The handler method's parameters after the document must match the table's payload
// types, or the entry does not compile.
void WaveDocument::initEventMaps() {
    using V = EventTypeVoid;
    m_voidEvents = {
        {V::DidBeginPlayback, deliverTo(&Handler::documentDidBeginPlayback)},
        {V::DidEndPlayback, deliverTo(&Handler::documentDidEndPlayback)},
        {V::DidBeginPaste, deliverTo(&Handler::documentDidBeginPaste)},
        {V::DidChangeLoopStatus, deliverTo(&Handler::documentDidChangeLoopStatus)},
        {V::DidRebase, deliverTo(&Handler::documentDidRebase)},
    };
    using I = EventTypeInt64;
    m_int64Events = {
        {I::DidChangePlaybackPosition, deliverTo(&Handler::documentDidChangePlaybackPosition)},
        {I::DidChangeRecordingPosition, deliverTo(&Handler::documentDidChangeRecordingPosition)},
        {I::DidChangeCursorPosition, deliverTo(&Handler::documentDidChangeCursorPosition)},
    };
    using F = EventTypeFloat32;
    m_float32Events = {
        {F::DidUpdateEffectProgress, deliverTo(&Handler::documentDidUpdateEffectProgress)},
        {F::DidUpdatePasteProgress, deliverTo(&Handler::documentDidUpdatePasteProgress)},
        {F::DidUpdateImportProgress, deliverTo(&Handler::documentDidUpdateImportProgress)},
        {F::DidUpdateExportProgress, deliverTo(&Handler::documentDidUpdateExportProgress)},
        {F::DidUpdateSaveProgress, deliverTo(&Handler::documentDidUpdateSaveProgress)},
    };
    m_stringEvents = {
        {EventTypeString::DidBeginApplyingEffect, deliverTo(&Handler::documentDidBeginApplyingEffect)},
    };
    using P = EventTypePath;
    m_pathEvents = {
        {P::DidBeginImport, deliverTo(&Handler::documentDidBeginImport)},
        {P::DidBeginExport, deliverTo(&Handler::documentDidBeginExport)},
        {P::DidBeginSaveOperation, deliverTo(&Handler::documentDidBeginSaveOperation)},
    };
    m_statusEvents = {
        {EventTypeStatus::DidFinishExport, deliverTo(&Handler::documentDidFinishExport)},
        {EventTypeStatus::DidFinishSaveOperation, deliverTo(&Handler::documentDidFinishSaveOperation)},
    };
    using O = EventTypeOptDocRevID;
    m_optDocRevIDEvents = {
        {O::DidBeginRecording, deliverTo(&Handler::documentDidBeginRecording)},
        {O::DidEndRecording, deliverTo(&Handler::documentDidEndRecording)},
        {O::DidFinishApplyingEffect, deliverTo(&Handler::documentDidFinishApplyingEffect)},
        {O::DidFinishPaste, deliverTo(&Handler::documentDidFinishPaste)},
        {O::DidFinishImport, deliverTo(&Handler::documentDidFinishImport)},
    };
    m_errorEvents = {
        {EventTypeError::DidPostError, deliverTo(&Handler::documentDidPostError)},
    };

    // Session events carry two ids and a flag; each handler takes what it needs, after a
    // consistency check that drops an event which cannot be right.
    using S = EventTypeDocRevIDDocRevIDBool;
    using SessionIDs = WaveDocumentRevisionID;
    // Built ahead because the session table has a single signature, two ids and a flag, while the
    // three handler methods take different parts of it. The lambdas below capture these by value
    // and pass on what fits.
    const auto begin = deliverTo(&Handler::documentDidBeginEditingSession);
    const auto discard = deliverTo(&Handler::documentDidDiscardEditingSession);
    const auto finish = deliverTo(&Handler::documentDidFinishEditingSession);
    m_sessionEvents = {
        {S::DidBeginEditingSession,
         [begin](HandlerRef handler, DocumentRef document, SessionIDs newID, SessionIDs stemID,
                 bool newClip) {
             // Tested before the ids, so an event that nobody can receive logs no warning either.
             if (handler.expired() || document.expired()) return;
             if (newID == stemID) {
                 VESK_WARN("newRevID == stemRevID!!!!");
                 return;
             }
             begin(std::move(handler), std::move(document), newID, stemID, newClip);
         }},
        {S::DidDiscardEditingSession,
         [discard](HandlerRef handler, DocumentRef document, SessionIDs discardedID, SessionIDs previousID,
                   bool) {
             // The flag has no name here because the discard handler takes only the two ids.
             if (handler.expired() || document.expired()) return;
             if (discardedID == previousID) {
                 VESK_WARN("discardedRevID == previousRevID!!!!");
                 return;
             }
             discard(std::move(handler), std::move(document), discardedID, previousID);
         }},
        {S::DidFinishEditingSession,
         [finish](HandlerRef handler, DocumentRef document, SessionIDs finishedID, SessionIDs, bool) {
             // Needs no expiry test of its own: there is no warning to hold back, and the function
             // from `deliverTo` tests both references anyway. The second id and the flag are
             // ignored, and the optional always holds the finished revision.
             finish(std::move(handler), std::move(document),
                    pxo::optional<WaveDocumentRevisionID>(finishedID));
         }},
    };
}

// Affects only events raised from now on. Those already queued carry their own reference to the
// handler that was installed before.
void WaveDocument::setEventHandler(HandlerRef handler) {
    std::lock_guard lock(m_handlerLock);
    m_eventHandler = std::move(handler);
}

// Returns a copy made under the lock, so the lock is not held while a handler runs, and a handler
// may call `setEventHandler` from inside an event.
WaveDocument::HandlerRef WaveDocument::eventHandler() const {
    std::lock_guard lock(m_handlerLock);
    return m_eventHandler;
}

// `weak_from_this` gives an empty reference while no `shared_ptr` owns the document, as in its
// constructor, and an expired one in its destructor. Events raised at those times are dropped by
// the expiry tests.
WaveDocument::DocumentRef WaveDocument::weakSelf() const {
    // Raising an event changes nothing in the document; the handler simply receives it writable.
    return const_cast<WaveDocument*>(this)->weak_from_this();
}

// Queues the call on the main queue and returns without waiting, even when already on the main
// thread. `type_identity_t` keeps the values out of template deduction, so `Args` comes from the
// table alone and a value converts to the table's type instead of causing a conflict.
template <typename Key, typename... Args>
void WaveDocument::dispatchAsync(const std::map<Key, EventFunction<Args...>>& map, Key event,
                                 std::type_identity_t<Args>... args) const {
    // The handler is taken now: the event goes to the handler installed when it was raised.
    HandlerRef handler = eventHandler();
    if (handler.expired()) return;
    // A copy, because the block may run after the document and its tables are gone.
    EventFunction<Args...> function = map.at(event);
    DocumentRef document = weakSelf();
    if (handler.expired() || document.expired()) return;
    // The block holds weak references only, so a waiting event prolongs the life of neither the
    // handler nor the document.
    dispatch::mainQueue()->async([handler, document, function, args...] {
        // Either may have gone while the block waited in the queue.
        if (handler.expired() || document.expired()) return;
        function(handler, document, args...);
    });
}

void WaveDocument::dispatchEvent(EventTypeVoid event) const {
    dispatchAsync(m_voidEvents, event);
}

// Nothing is merged: two positions raised in a row make two handler calls, in that order.
void WaveDocument::dispatchEvent(EventTypeInt64 event, Int64 value) const {
    dispatchAsync(m_int64Events, event, value);
}

void WaveDocument::dispatchEvent(EventTypeFloat32 event, Float32 value) const {
    dispatchAsync(m_float32Events, event, value);
}

void WaveDocument::dispatchEvent(EventTypeString event, std::string value) const {
    dispatchAsync(m_stringEvents, event, std::move(value));
}

void WaveDocument::dispatchEvent(EventTypePath event, Path value) const {
    dispatchAsync(m_pathEvents, event, std::move(value));
}

// The status carries either outcome: an export sends `status(true)` when it is done and the error
// when it fails.
void WaveDocument::dispatchEvent(EventTypeStatus event, status value) const {
    dispatchAsync(m_statusEvents, event, std::move(value));
}

// The optional holds a revision or an error, so one finish event serves both outcomes; an import
// sends its revision or the reason it failed.
void WaveDocument::dispatchEvent(EventTypeOptDocRevID event,
                                 pxo::optional<WaveDocumentRevisionID> value) const {
    dispatchAsync(m_optDocRevIDEvents, event, std::move(value));
}

void WaveDocument::dispatchEvent(EventTypeError event, pxo::Error value) const {
    dispatchAsync(m_errorEvents, event, std::move(value));
}

// Unlike the other overloads, this one returns only after the handler has run, so the caller can
// rely on the handler having seen the session change. A caller on another thread must not hold a
// lock that the main thread may want, or each would wait for the other.
void WaveDocument::dispatchEvent(EventTypeDocRevIDDocRevIDBool event, WaveDocumentRevisionID first,
                                 WaveDocumentRevisionID second, bool flag) const {
    HandlerRef handler = eventHandler();
    if (handler.expired()) return;
    // A reference is enough here, as is capturing by reference below, since the block has run
    // before this call returns.
    const auto& function = m_sessionEvents.at(event);
    DocumentRef document = weakSelf();
    if (handler.expired() || document.expired()) return;
    auto deliver = [&] {
        // Tested again because the wait for the main thread can be long enough for either to go.
        if (handler.expired() || document.expired()) return;
        function(handler, document, first, second, flag);
    };
    // The main queue runs a synchronous block inline on the main thread, and otherwise makes
    // this thread wait until the main thread has run it (queued earlier events run first).
    if (dispatch::isMainThread())
        deliver();
    else
        dispatch::mainQueue()->sync(deliver);
}

// Queues a copy of the error for the handler and returns the same error, so a failing operation
// can report and return in one statement: `return postError(...)`.
pxo::Error WaveDocument::postError(pxo::Error error) {
    dispatchEvent(EventTypeError::DidPostError, error);
    return error;
}

pxo::Error WaveDocument::postError(pxo::Error error) const {
    // The cast picks the other overload; without it this one would call itself forever. That
    // overload only raises an event, so a const document stays unchanged.
    return const_cast<WaveDocument*>(this)->postError(std::move(error));
}

} // namespace vesk
