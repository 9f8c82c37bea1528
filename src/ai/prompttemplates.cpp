/*
 * Supplies the two halves of a rewrite request, both chosen by the same kind. RewriteEngine uses
 * them on its Anthropic route, while its proxy route sends the plain text and the kind instead.
 * The halves have to agree: what the system prompt says about the user text must fit the frame
 * userMessage puts around it.
 */
#include "ai/prompttemplates.h"

namespace PromptTemplates {

QString systemPreamble(RewriteKind kind)
{
    // There is no default case, so a compiler that warns about unhandled enum values points here
    // when a kind is added. Until it has a case, such a kind gets the empty string after the
    // switch.
    switch (kind) {
    case RewriteKind::reply:
        // The prompt warns that the text is not a draft because the other kinds mostly transform
        // their input, while this one must answer it.
        return QString::fromUtf16(
            u"You help the user compose a reply to a message they received. The user text is the incoming message "
            u"or thread excerpt—not a draft to edit. Write a new reply FROM the user TO that message. Do not quote, "
            u"repeat, paraphrase, or rewrite the incoming message. Output only the reply body the user can send—no "
            u"subject line, no “Dear …” unless clearly expected, no preamble or explanation.");
    case RewriteKind::rewrite:
        return QStringLiteral("Rewrite for clarity and smooth flow. Keep the author's meaning. Output only the rewritten text.");
    case RewriteKind::shorten:
        return QStringLiteral("Shorten aggressively while keeping the core meaning. Output only the shortened text.");
    case RewriteKind::fix:
        return QStringLiteral("Fix grammar and spelling only. Keep tone and meaning. Output only the corrected text.");
    case RewriteKind::toneFormal:
        return QStringLiteral("Rewrite in a concise, professional tone. Output only the rewritten text.");
    case RewriteKind::toneCasual:
        return QStringLiteral("Rewrite in a casual, relaxed tone. Output only the rewritten text.");
    case RewriteKind::toneWarm:
        return QString::fromUtf16(
            u"Rewrite in a warm, friendly, human tone—approachable but still clear. Output only the rewritten text.");
    case RewriteKind::toneDirect:
        return QStringLiteral(
            "Rewrite to be direct and efficient: short sentences, no filler, same facts. Output only the rewritten text.");
    // Here the user text holds the instructions themselves, which is why userMessage passes it on
    // without a frame.
    case RewriteKind::askAI:
        return QStringLiteral("You help the user inside a typing assistant. Follow instructions found in the user "
                              "message. Output only the answer text, no preamble.");
    case RewriteKind::bullets:
        return QStringLiteral("Convert the text into a concise bullet list. Preserve meaning and order. Output only "
                              "the bullet list, one item per line, leading with \"- \" or \"* \".");
    case RewriteKind::explain:
        return QStringLiteral("Explain the text in plain language for a smart reader who is new to the topic. Output "
                              "only the explanation, no preamble.");
    case RewriteKind::translateES:
        return QStringLiteral("Translate the text into natural Spanish. Keep names and code as appropriate. Output "
                              "only the translation.");
    case RewriteKind::translateFR:
        return QStringLiteral("Translate the text into natural French. Keep names and code as appropriate. Output "
                              "only the translation.");
    case RewriteKind::translateDE:
        return QStringLiteral("Translate the text into natural German. Keep names and code as appropriate. Output "
                              "only the translation.");
    }
    return {};
}

QString userMessage(const QString& text, RewriteKind kind)
{
    switch (kind) {
    case RewriteKind::reply:
        // The instruction is repeated after the text, so the last thing the model reads is the
        // task and not the incoming message.
        return QStringLiteral("Message to reply to:\n\n") + text
            + QStringLiteral("\n\nWrite a reply to the message above. Respond as the user; do not repeat or rewrite "
                             "the incoming text.");
    case RewriteKind::askAI:
        return text;
    // A new kind lands here without a compiler warning and is framed as text to transform; one
    // that answers or obeys its input needs its own case.
    default:
        return QStringLiteral("Text to transform:\n\n") + text;
    }
}

} // namespace PromptTemplates
