#pragma once

// How many times the resolver has answered for late.test so far.
int late_answers_given();
