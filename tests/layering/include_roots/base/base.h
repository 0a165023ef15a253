/*
 * Declares gf_base() and includes nothing, so including it adds no dependency.
 */
#pragma once
int gf_base();
