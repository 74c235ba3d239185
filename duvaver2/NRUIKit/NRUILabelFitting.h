#pragma once
// Which labels of a scale fit beside each other: a crowded scale shows fewer labels rather than
// labels run together. Pure function on plain values, any thread.

#include <QRectF>

#include <cstddef>
#include <span>
#include <vector>

// Goes through the labels in `priority` order (indices into `rects`) and keeps each one that keeps
// `gap` points of room from every label kept before it; the first in the order is always kept.
// Indices missing from the order are left out. The answer has one flag per rectangle.
std::vector<bool> NRUILabelsThatFit(std::span<const QRectF> rects, std::span<const size_t> priority,
                                    double gap);

// The same for groups of labels that show together or not at all (one level drawn on both sides
// of every channel's centre): a group is kept when each of its labels keeps the room from every
// label kept before and from the others of the group; the first group is always kept.
std::vector<bool> NRUILabelGroupsThatFit(std::span<const QRectF> rects,
                                         std::span<const std::vector<size_t>> groups, double gap);
