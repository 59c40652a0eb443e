// SPDX-License-Identifier: MIT
#include "fetch/FetchChannel.h"

#include "text/TextOperations.h"

namespace torvash {

void FetchChannel::clear()
{
    m_values.clear();
    m_position = 0;
}

void FetchChannel::write(Value value)
{
    // Dropping everything from the position on before appending makes a write overwrite rather
    // than insert. After a rewind, a run of writes therefore replaces the channel's whole content.
    m_values.resize(m_position);
    m_values.push_back(std::move(value));
    m_position = m_values.size();
}

void FetchChannel::writeText(TextView text)
{
    write(Text(text));
}

void FetchChannel::writeBytes(Bytes bytes)
{
    write(std::move(bytes));
}

Text FetchChannel::readText()
{
    // A missing value, or one of the other type, returns empty and leaves the position where it
    // is, so the next read tries the same value again.
    if (m_position >= m_values.size() || !std::holds_alternative<Text>(m_values[m_position]))
        return {};
    return std::get<Text>(m_values[m_position++]);
}

Bytes FetchChannel::takeBytes()
{
    if (m_position >= m_values.size() || !std::holds_alternative<Bytes>(m_values[m_position]))
        return {};
    // The bytes are moved out of the stored value and leave it empty, which is what lets a large
    // body pass through without a copy.
    return std::move(std::get<Bytes>(m_values[m_position++]));
}

void FetchJob::writeTo(FetchChannel& channel) const
{
    channel.rewind();
    for (TextView field : {TextView(kMarker), TextView(address), TextView(verb), TextView(proxy),
                           TextView(userName), TextView(password), TextView(extraHeaders), TextView(body)})
        channel.writeText(field);
}

bool FetchJob::readFrom(FetchChannel& channel)
{
    channel.rewind();
    // The marker is read first; on a mismatch the position goes back to 0, which undoes that read.
    if (CompareText(channel.readText(), kMarker) != 0) {
        channel.rewind();
        return false;
    }
    // Fields are read in the order writeTo writes them after the marker; a field that is not there
    // reads as empty.
    for (Text* field : {&address, &verb, &proxy, &userName, &password, &extraHeaders, &body})
        *field = channel.readText();
    return true;
}

void FetchReply::writeTo(FetchChannel& channel) &&
{
    channel.rewind();
    channel.writeText(marker);
    channel.writeText(headerText);
    channel.writeBytes(std::move(body));
    // The failure travels as its enumerator's number and the status as decimal text. readFrom
    // reads them back in this same order, after the body.
    channel.writeText(NumberToText(static_cast<int32_t>(outcome.failure)));
    channel.writeText(NumberToText(outcome.status));
}

FetchReply FetchReply::readFrom(FetchChannel& channel)
{
    channel.rewind();
    FetchReply reply;
    reply.marker = channel.readText();
    reply.headerText = channel.readText();
    reply.body = channel.takeBytes();
    reply.outcome.failure = static_cast<FetchFailure>(ToInteger(channel.readText()));
    reply.outcome.status = ToInteger(channel.readText());
    return reply;
}

} // namespace torvash
